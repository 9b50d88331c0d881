#!/bin/sh
# Installs the build into an empty root as a package would
# (DESTDIR=WORK/root, prefix /usr) and checks what lands: the tool, the app
# folder under lib/ with the program in bin/ a link into it that runs, the
# desktop entry valid and naming an icon that the hicolor theme holds in
# every size, and the polkit action; then a user's own install.
#   installs.sh CMAKE BUILD DESKTOP_FILE_VALIDATE WORK
set -eu
cmake=$1 build=$2 validate=$3 work=$4
root=$work/root
prefix=$root/usr
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

rm -rf "$work"
mkdir -p "$work"
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
}

[ -x "$prefix/bin/bramblecot" ] || fail "no tool at usr/bin/bramblecot"
[ ! -L "$prefix/bin/bramblecot" ] || fail "usr/bin/bramblecot is a link, not the tool"

folder=$prefix/lib/bramblecot/Bramblecot.app
[ -f "$folder/Contents/Info.json" ] || fail "no Info.json in usr/lib/bramblecot/Bramblecot.app"
[ -d "$folder/Contents/_CodeSignature" ] || fail "no signature folder in the app folder"
[ -x "$folder/Contents/MacOS/Bramblecot" ] || fail "no program in the app folder"
[ -L "$prefix/bin/Bramblecot" ] || fail "usr/bin/Bramblecot is not a link"
# The link is relative, so the installed tree can move as a whole.
case "$(readlink "$prefix/bin/Bramblecot")" in
  /*) fail "usr/bin/Bramblecot points at an absolute path" ;;
esac
[ "$(readlink -f "$prefix/bin/Bramblecot")" = "$(readlink -f "$folder/Contents/MacOS/Bramblecot")" ] ||
  fail "usr/bin/Bramblecot does not lead into the app folder"
# Through the link: the program starts, and its libraries load.
"$prefix/bin/Bramblecot" --check-runs || fail "the installed program's check run failed"
[ ! -e "$prefix/Applications" ] || fail "something installed into usr/Applications"

entry=$prefix/share/applications/io.quillfern.bramblecot.desktop
if [ ! -f "$entry" ]; then
  fail "no desktop entry"
else
  said=$("$validate" "$entry" 2>&1) || fail "desktop-file-validate refused the entry"
  [ -z "$said" ] || fail "desktop-file-validate: $said"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -n "$icon" ] || fail "the desktop entry names no icon"
  program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$prefix/bin/$program" ] || fail "the entry's Exec=$program is not in usr/bin"
  for size in 16 22 24 32 48 64 128 256 512; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    if [ ! -f "$png" ]; then
      fail "no ${size}x$size icon $icon.png"
      continue
    fi
    # The PNG signature, then the header chunk's width and height.
    header=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
    [ "${header#89504e470d0a1a0a}" != "$header" ] || fail "$png is not a PNG"
    expected=$(printf '%08x%08x' "$size" "$size")
    [ "${header#????????????????????????????????}" = "$expected" ] || fail "$png is not ${size}x$size"
  done
fi

[ -f "$root/usr/share/polkit-1/actions/io.quillfern.bramblecot.menubar.policy" ] || fail "no polkit action"

# A user's own install, which updates itself: everything but the polkit
# action lands under the prefix, and nothing outside it.
user=$work/user
DESTDIR=$user "$cmake" --install "$build" --prefix /home/someone/.local --component bramblecot \
  >"$work/user-install.log" 2>&1 || fail "cmake --install --component bramblecot"
[ -x "$user/home/someone/.local/lib/bramblecot/Bramblecot.app/Contents/MacOS/Bramblecot" ] ||
  fail "no app folder in the user's prefix"
outside=$(cd "$user" && find . ! -type d ! -path './home/someone/.local/*')
[ -z "$outside" ] || fail "the user's install wrote outside its prefix: $outside"

[ "$failed" -eq 0 ] || exit 1
echo "installed: $(cd "$root" && find . -type f -o -type l | sort | tr '\n' ' ')"
