#!/bin/sh
# The reach check (ReachCheck.cmake): fails on a function the product's
# objects define out of line that none of its programs holds, naming each
# where it is defined.
#
# Run as: reach-check.sh READELF NM CXXFILT SOURCE BUILT LET WORK
# READELF, NM, CXXFILT: binutils' programs. SOURCE: the source tree. BUILT:
# for each product target, a line "target NAME", then its files: "source
# PATH" (what it compiles), "object PATH" (what that made) and "program
# PATH" (when it is a program). LET: the functions let be, a line each,
# "FILE NAME" (a file under SOURCE and a qualified name, which lets every
# overload be), "#" starting a comment. WORK: a folder for what is made on
# the way.
set -eu
readelf=$1
nm=$2
cxxfilt=$3
source=$4
built=$5
let=$6
work=$7
mkdir -p "$work"
export LC_ALL=C

unbuilt=$(sed -n 's/^\(object\|program\) //p' "$built" | while IFS= read -r path; do
  if [ -n "$path" ] && [ ! -e "$path" ]; then echo "  $path"; fi
done)
if [ -n "$unbuilt" ]; then
  printf 'Build everything first; these are missing:\n%s\n' "$unbuilt" >&2
  exit 1
fi

# Every function a program holds, by its linkage name. A program's own
# symbols may be local where the object's were global, so any kind counts.
sed -n 's/^program //p' "$built" | while IFS= read -r program; do
  "$nm" "$program"
done | awk 'NF == 3 && $2 ~ /^[tTwW]$/ { print $3 }' | sort -u >"$work/held"

# Every function defined out of line in the product's objects, with its
# object: not the weak ones, inline functions and templates, which are
# emitted wherever they are used. Four objects are read at a time.
rm -rf "$work/objects"
mkdir -p "$work/objects"
# shellcheck disable=SC2016 # the awk and sh scripts' own variables
sed -n 's/^object //p' "$built" | grep . | awk '{ print NR, $0 }' |
  xargs -P 4 -n 2 sh -c '"$0" -sW "$3" | awk -v object="$3" '\''$4 == "FUNC" && $5 != "WEAK" && $7 != "UND" { print $8, object }'\'' >"$1/$2"' "$readelf" "$work/objects"
cat "$work/objects"/* 2>/dev/null | sort -u >"$work/defined"
join -v 1 "$work/defined" "$work/held" >"$work/unheld"

# Each object's target, and the sources each target compiles.
awk '$1 == "target" { target = $2 } $1 == "object" && NF > 1 { print $2, target }' "$built" | sort -u >"$work/targets"
rm -rf "$work/sources"
mkdir -p "$work/sources"
awk -v into="$work/sources" '$1 == "target" { target = $2 } $1 == "source" { print $2 >> (into "/" target) }' "$built"
cut -d' ' -f1 "$work/unheld" | "$cxxfilt" >"$work/names"

# Where a function is defined: the first line of its target's sources
# that names it, as qualified as it is there ("Gauge::reading(" in
# gauge.cpp, or "reading(" inside a namespace block), at the start of the
# line (a call is indented) and not ending as a declaration does.
defined_at() {
  qualified=$1
  sources=$2
  [ -f "$sources" ] || return 1
  while :; do
    # shellcheck disable=SC2046 # one source a word
    grep -nHF -- "$qualified(" $(cat "$sources") /dev/null | grep -E '^[^:]+:[0-9]+:[^[:space:]]' |
      grep -v ';[[:space:]]*$' | head -n 1 | grep . && return
    case $qualified in
    *::*) qualified=${qualified#*::} ;;
    *) return 1 ;;
    esac
  done
}

sed 's/#.*//' "$let" | awk 'NF == 2 { print $1 " " $2 }' | sort -u >"$work/let"

# What the compiler made itself (__cxx_global_var_init, asan.module_ctor),
# what a lambda's code is made of (its function is named if it is dead),
# the standard library's templates made for one of ours, what the tests'
# and testing folders hold and what the list lets be are left out.
paste -d'\t' "$work/unheld" "$work/names" | while IFS="$(printf '\t')" read -r line name; do
  symbol=${line%% *}
  object=${line#* }
  case $symbol in
  __* | [!_]*.* | _[!Z]*.*) continue ;;
  esac
  # shellcheck disable=SC2016 # clang's name for a lambda's type
  case $name in
  *'$_'* | *'{lambda'*) continue ;;
  esac
  head=$(printf '%s\n' "$name" | sed 's/(anonymous namespace):://g; s/\[abi:[^]]*\]//g; s/(.*//')
  if printf '%s\n' "$head" | grep -Eq '(^|[ &*])(std|__gnu_cxx)::'; then continue; fi
  qualified=$(printf '%s\n' "$head" | sed 's/<.*//; s/.* //')
  target=$(awk -v object="$object" '$1 == object { print $2; exit }' "$work/targets")
  if at=$(defined_at "$qualified" "$work/sources/$target"); then
    file=${at%%:*}
    file=${file#"$source"/}
    rest=${at#*:}
    case $file in
    tests/* | */tests/* | testing/* | */testing/* | fuzz/* | */fuzz/*) continue ;;
    esac
    if grep -qxF "$file $qualified" "$work/let"; then continue; fi
    echo "  $file:${rest%%:*}: $name"
  else
    echo "  $object: $name"
  fi
done >"$work/unreached"

if [ -s "$work/unreached" ]; then
  echo "Functions of the product that no program of it holds (remove them, with what only a test called them for):"
  sort -u "$work/unreached"
  exit 1
fi
