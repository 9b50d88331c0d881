#!/bin/sh
# Builds and runs a plain C program against libbramblecot_core.a the way an
# outside user would: the archive and its .pc file copied alone into an empty
# folder (so no other archive of ours is within reach), flags and libraries
# taken only from pkg-config.
#   links_from_c.sh CC PKG_CONFIG LIBDIR WORKDIR SOURCE...
set -eu
cc=$1 pkg_config=$2 libdir=$3 work=$4
shift 4
rm -rf "$work"
mkdir -p "$work/lib"
cp "$libdir/libbramblecot_core.a" "$work/lib/"
# The copy's .pc file points at the copy, so the build's own folder is out of reach.
sed "s|^libdir=.*|libdir=$work/lib|" "$libdir/bramblecot_core.pc" >"$work/lib/bramblecot_core.pc"
export PKG_CONFIG_PATH="$work/lib"
# pkg-config's answer is a list of flags, split into words on purpose.
# shellcheck disable=SC2046
set -- "$@" $("$pkg_config" --cflags --libs --static bramblecot_core)
echo "$cc -std=c11 -Wall -Wextra -Werror -o $work/prog $*"
"$cc" -std=c11 -Wall -Wextra -Werror -o "$work/prog" "$@"
"$work/prog"
