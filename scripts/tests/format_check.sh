#!/usr/bin/env bash
# scripts/format --check, over a small tree of its own: it passes a tree laid
# out in the house style, names a file that is not, and fails with words,
# rather than passing, when the house style itself cannot be read or is not
# there. Both forms are run: over every file (--all) and over what changed.
#
#   format_check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "format_check: $*" >&2
  exit 1
}

cd "$work"
git init -q .
git config user.email probe@example.invalid
git config user.name probe
mkdir scripts
cp "$root/scripts/format" scripts/format
cp "$root/.clang-format" .clang-format
printf 'int laid_out() { return 0; }\n' >laid_out.cpp
git add -A
git commit -qm probe

# expect STATUS WORDS ARGS...: scripts/format ARGS exits with STATUS and says WORDS.
expect() {
  local status=$1 words=$2 said got=0
  shift 2
  said=$(scripts/format "$@" 2>&1) || got=$?
  [[ $got -eq $status ]] || fail "scripts/format $* exited $got, not $status: $said"
  [[ -z "$words" || "$said" == *"$words"* ]] || fail "scripts/format $* did not say \"$words\": $said"
}

expect 0 "" --check --all
expect 0 "" --check

printf 'int  misplaced( ){return 0;}\n' >>laid_out.cpp
git add laid_out.cpp
expect 1 "laid_out.cpp" --check --all
expect 1 "misplaced" --check

# A style file clang-format cannot read, in each way it can be wrong.
for broken in 'Bogus: [' 'ColumnLimit: banana' 'NoSuchKey: 3'; do
  cp "$root/.clang-format" .clang-format
  printf '%s\n' "$broken" >>.clang-format
  expect 2 "cannot be read" --check --all
  expect 2 "cannot be read" --check
done
rm .clang-format
expect 2 "no .clang-format" --check --all
expect 2 "no .clang-format" --check
# The commits that only laid out code are named for `git blame` to pass
# over, each by its whole name and each one the history holds.
revs="$root/.git-blame-ignore-revs"
[[ -f "$revs" ]] || fail "there is no .git-blame-ignore-revs"
mapfile -t named < <(grep -v -e '^\s*#' -e '^\s*$' "$revs")
(( ${#named[@]} > 0 )) || fail ".git-blame-ignore-revs names no commit"
shallow=$(git -C "$root" rev-parse --is-shallow-repository 2>/dev/null || echo false)
for rev in "${named[@]}"; do
  [[ "$rev" =~ ^[0-9a-f]{40}$ ]] || fail ".git-blame-ignore-revs: \"$rev\" is not a whole commit name"
  [[ "$shallow" == true ]] || git -C "$root" cat-file -e "$rev^{commit}" 2>/dev/null ||
    fail ".git-blame-ignore-revs names $rev, which is no commit of this history"
done
echo "format_check: scripts/format --check fails on a misformatted file and on a broken or missing style"
