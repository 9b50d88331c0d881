#!/usr/bin/env bash
# The stop line the demo prints ends everything the demo started: runs
# scripts/demo-app over BUILD with a picture (the app under a virtual X
# server, and where no system bus is reachable a private one with the
# polkit stand-in), then the line it printed, and finds no process of the
# demo's left (each names the demo's folder on its command line) and the
# folder gone.
#
#   demo_stop.sh BUILD
set -euo pipefail
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
dir=
# What a failing run leaves is stopped all the same.
cleanup() {
  if [ -n "$dir" ]; then
    pkill -TERM -f -- "$dir/" 2>/dev/null || true
    rm -rf "$dir"
  fi
  rm -rf "$out"
}
trap cleanup EXIT
fail() {
  echo "demo_stop: $*" >&2
  sed 's/^/  | /' "$out/said" >&2
  exit 1
}

# The system bus is left out as on a machine without one, so that the demo
# starts its own.
if ! env -u DBUS_SYSTEM_BUS_ADDRESS BUILD_DIR="$build" JOBS=1 APP_SCREENSHOT="$out/shot.png" APP_SETTLE=2 \
  "$root/scripts/demo-app" >"$out/said" 2>&1; then
  fail "the demo failed"
fi
stop=$(grep -A1 '^Stop everything the demo started' "$out/said" | sed -n '2s/^ *//p')
[ -n "$stop" ] || fail "the demo printed no stop line"
dir=$(sed -n 's/^The daemon runs as pid [0-9]*, its files in \(.*\)\.$/\1/p' "$out/said")
[ -d "$dir" ] || fail "the demo named no folder of its own"
[ -s "$out/shot.png" ] || fail "the demo took no picture"

mapfile -t running < <(pgrep -f -- "$dir/" || true)
(( ${#running[@]} > 0 )) || fail "nothing of the demo's runs before its stop line"
ps -o pid=,args= -p "$(IFS=,; echo "${running[*]}")" >"$out/before"

bash -c "$stop" || fail "the stop line failed: $stop"
if left=$(pgrep -af -- "$dir/"); then
  echo "running before the stop line:" >&2
  cat "$out/before" >&2
  fail "the stop line left these running:
$left"
fi
[ ! -e "$dir" ] || fail "the stop line left the folder $dir"
echo "the stop line ended $(wc -l <"$out/before") processes of the demo's and removed its folder"
