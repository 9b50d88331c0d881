# shellcheck shell=bash
# What scripts/demo, scripts/demo-app and scripts/demo-update share: the
# build of what a demo runs, its folder, the harness daemon, the control
# plane, signed app folders, the app's private buses, and their stopping.
# Sourced; run as `bash demo.sh FUNCTION ARG...` it calls one of its
# functions, which is how a program started inside another (a private
# keyring's bus, a virtual X server) runs one.
#
# Environment: JOBS (parallel build jobs, default 2), FIXTURE (another
# fixture file instead of harness/fixtures/demo.json), BUILD_DIR (default
# build), both taken from where the demo was started.
set -euo pipefail

demo_lib=$(realpath "${BASH_SOURCE[0]}")
root=$(cd "$(dirname "$demo_lib")/../.." && pwd)
# shellcheck source=SCRIPTDIR/user-build.sh
source "$root/scripts/lib/user-build.sh"
build=$(realpath -m "${BUILD_DIR:-$root/build}")
fixture=$(realpath -m "${FIXTURE:-$root/harness/fixtures/demo.json}")
jobs=${JOBS:-2}
demo_name=demo
cd "$root"

# Prints the comment block at the top of the script that sourced this one.
demo_usage() {
  sed -n '2,/^[^#]/p' "$1" | sed '$d' | sed 's/^# \{0,1\}//'
}

demo_fail() {
  echo "$demo_name: $*" >&2
  exit 1
}

# Refuses an argument with the reason, as a mistyped one is refused.
demo_refuse() {
  echo "$demo_name: $*" >&2
  exit 2
}

# Installs what is missing, configures the build when it has never been
# (the user's build, as scripts/test proves it), and builds the harness
# programs, the tool and the given targets. The demo is the first thing
# run on a fresh machine: nothing of the build may be assumed there yet.
demo_build() {
  [ -f "$fixture" ] || demo_fail "no fixture at $fixture"
  "$root/scripts/install-packages"
  mkdir -p "$build"
  local log="$build/demo-build.log"
  if [ ! -f "$build/build.ninja" ]; then
    echo "== configure $build"
    if ! cmake -S "$root" -B "$build" "${user_build_settings[@]}" >"$log" 2>&1; then
      tail -n 40 "$log" >&2
      demo_fail "configuring failed (whole log: $log)"
    fi
  fi
  local targets=(bramblecot-harness bramblecot-harness-ask bramblecot bramblecot-keys "$@")
  echo "== build ${targets[*]} in $build"
  if ! cmake --build "$build" --target "${targets[@]}" -j "$jobs" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    demo_fail "the build failed (whole log: $log)"
  fi
}

# The demo's folder, and the processes the demo started, which whatever
# ends it early stops, removing the folder. demo_keep hands both over to
# the user instead, with one command that ends them all (DIR/stop).
# demo_pid_files: files that will hold the id of a process started through
# another (the app inside its private bus), read when the demo is stopped.
demo_pids=()
demo_pid_files=()
demo_folder() {
  dir=$(mktemp -d "${TMPDIR:-/tmp}/bramblecot-demo.XXXXXX")
  socket="$dir/control.sock"
  control="$dir/harness-control.sock"
  trap demo_stop EXIT
}
demo_stop() {
  local each
  for each in "${demo_pids[@]}"; do
    if kill -0 "$each" 2>/dev/null; then
      kill "$each" 2>/dev/null || true
      wait "$each" 2>/dev/null || true
    fi
  done
  rm -rf "$dir"
}
demo_keep() {
  trap - EXIT
  # After demo_stop there is nothing left to hand over.
  if [ -d "$dir" ]; then demo_write_stop; fi
}

# DIR/stop: ends what the demo left running, the processes started through
# another first (the app, which then closes its private bus), then the rest
# in the order they were recorded, each asked to end (SIGTERM) and killed
# if it is still there ten seconds later; then removes the folder. A
# process is ended only while it is still the one the demo started (its
# start time unchanged), never another that has taken its id since.
demo_write_stop() {
  local pid started=()
  for pid in "${demo_pids[@]}"; do
    started+=("$pid:$(demo_start_time "$pid")")
  done
  {
    echo '#!/usr/bin/env bash'
    echo "# Ends what the demo in this folder started and removes the folder."
    echo "dir=${dir@Q}"
    echo "pid_files=(${demo_pid_files[*]@Q})"
    echo "started=(${started[*]})"
    declare -f demo_start_time
    cat <<'STOP'
end() {
  local pid=$1 start=${2:-}
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  [ -z "$start" ] || [ "$(demo_start_time "$pid")" = "$start" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}
for file in "${pid_files[@]}"; do
  if [ -s "$file" ]; then end "$(cat "$file")"; fi
done
for each in "${started[@]}"; do
  end "${each%%:*}" "${each#*:}"
done
rm -rf "$dir"
STOP
  } >"$dir/stop"
  chmod +x "$dir/stop"
}

# The start time of process PID, in clock ticks since boot (empty when it
# is gone): with its id, what tells it from a later process given that id.
demo_start_time() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  echo "$stat" | awk '{ print $20 }'
}

# Waits for a line starting with "ready" in FILE from the process PID;
# says what did not start, with its standard error, when it ends first.
demo_await_ready() {
  local file=$1 pid=$2 what=$3 errors=$4
  for _ in $(seq 1 100); do
    grep -q '^ready' "$file" 2>/dev/null && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      cat "$errors" >&2
      demo_fail "$what did not start (above: what it said)"
    fi
    sleep 0.1
  done
  grep -q '^ready' "$file" || demo_fail "$what did not get ready"
}

# The harness daemon on the demo's socket with the fixture's tunnels.
daemon_pid=
demo_start_daemon() {
  echo "== start the daemon"
  "$build/bin/bramblecot-harness" --socket "$socket" --control "$control" \
    --fixture "$fixture" --state "$dir/state" --log "$dir/requests.log" \
    >"$dir/ready" 2>"$dir/harness.err" &
  daemon_pid=$!
  demo_pids+=("$daemon_pid")
  demo_await_ready "$dir/ready" "$daemon_pid" "the daemon" "$dir/harness.err"
  echo "daemon pid $daemon_pid on $socket"
  export BRAMBLECOT_SOCKET="$socket"
}

demo_show_tool() {
  echo "== bramblecot status"
  "$build/bin/bramblecot" status || true
  echo
  echo "== bramblecot tunnels"
  "$build/bin/bramblecot" tunnels || true
}

# The control-plane test server: HTTPS on 127.0.0.1 with a CA made now, in
# the demo's folder, serving FIXTURE. It never talks to the daemon; the app
# is the only bridge between them.
plane_pid=
plane_origin=
demo_start_plane() {
  local plane_fixture=$1
  echo "== start the control plane"
  "$build/bin/bramblecot-plane" --make-ca "$dir/tls"
  "$build/bin/bramblecot-plane" --tls "$dir/tls" \
    --fixture "$plane_fixture" \
    --control "$dir/plane-control.sock" --log "$dir/plane-requests.log" \
    >"$dir/plane-ready" 2>"$dir/plane.err" &
  plane_pid=$!
  demo_pids=("$plane_pid" "${demo_pids[@]}")
  demo_await_ready "$dir/plane-ready" "$plane_pid" "the control plane" "$dir/plane.err"
  plane_origin="https://127.0.0.1:$(sed -n 's/^ready //p' "$dir/plane-ready")"
  echo "control plane pid $plane_pid at $plane_origin"
  echo "  CA: $dir/tls/ca.pem"
  echo "  check: curl --cacert $dir/tls/ca.pem $plane_origin/download/Bramblecot-linux.json"
  # The account's words never go on a command line or into the environment,
  # where any local user could read them: they wait in a file of mode 0600.
  (umask 077; sed -n 's/^ *"phrase": "\(.*\)",*$/\1/p' "$root/harness/plane/fixtures/demo.json" \
    >"$dir/demo-phrase")
  echo "  the demo account's phrase: $(<"$dir/demo-phrase")"
}

# The app reads the plane's place and CA from its settings in harness mode
# only; they live in the demo's folder, as does its private keyring, which
# keeps the demo account.
demo_app_settings_for_plane() {
  export XDG_CONFIG_HOME="$dir/config"
  mkdir -p "$XDG_CONFIG_HOME/quillfern"
  printf '[General]\nplaneOrigin=%s\nplaneTrust=%s\n' "$plane_origin" "$dir/tls/ca.pem" \
    >"$XDG_CONFIG_HOME/quillfern/Bramblecot.conf"
  export BRAMBLECOT_KEEP_PHRASE_FILE="$dir/demo-phrase"
}

# A key made now in FOLDER (it never leaves the demo's folder), the build's
# app folder copied to FOLDER/Apps and signed with it as the installed copy,
# and another copy (saying VERSION, if given) in FOLDER/made signed with the
# same key and packed as IMAGE, which the installed copy accepts.
demo_signed_copies() {
  local folder=$1 image=$2 version=${3:-}
  sign="$build/bin/bramblecot-sign"
  mkdir -p "$folder/Apps" "$folder/made" "$(dirname "$image")"
  "$sign" key "$folder/key.pem"
  cp -a "$build/Bramblecot.app" "$folder/Apps/"
  cp -a "$build/Bramblecot.app" "$folder/made/"
  if [ -n "$version" ]; then
    sed -i "s/\"CFBundleShortVersionString\": *\"[^\"]*\"/\"CFBundleShortVersionString\": \"$version\"/" \
      "$folder/made/Bramblecot.app/Contents/Info.json"
  fi
  "$sign" sign "$folder/key.pem" "$folder/Apps/Bramblecot.app"
  "$sign" sign "$folder/key.pem" "$folder/made/Bramblecot.app"
  "$sign" pack "$folder/made/Bramblecot.app" "$image"
}

# The version the build's app folder says it is.
demo_built_version() {
  sed -n 's/.*"CFBundleShortVersionString": *"\([^"]*\)".*/\1/p' "$build/Bramblecot.app/Contents/Info.json"
}

# The app's keyring: a private session bus whose gnome-keyring holds one
# fresh demo account, so the app opens on the tunnels rather than on its
# first-run page, and the user's own keyring is left alone.
demo_private_keyring() {
  # shellcheck disable=SC2034 # set for the script that sourced this one
  private_keyring=("$root/harness/keys/private-keyring" "$dir/keyring" "$build/bin/bramblecot-keys" --)
}

# Where the desktop's own notification server listens, for an app whose
# session bus is the private keyring's.
demo_desktop_notifications() {
  echo "${DBUS_SESSION_BUS_ADDRESS:-unix:path=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus}"
}

# Prints an import link of the config SAMPLE sealed for the account the
# private keyring in KEYRING keeps, with KEYS (the built bramblecot-keys).
demo_share_link() {
  "$1" share "$(cat "$2/account")" "$3"
}

# Runs the app under the virtual X server it was started in: a stand-in
# notification server on a bus of its own takes its notices (no desktop,
# so no notification server) and logs them beside the demo's files; once
# the window is up a picture of the screen goes to SHOT and the app is quit
# (SIGTERM is its quit command).
demo_snap_app() {
  local build=$1 dir=$2 shot=$3
  await_line() { for _ in $(seq 1 100); do [ -s "$1" ] && return 0; sleep 0.1; done; return 1; }
  dbus-daemon --config-file="$root/harness/dbus-stub/private-bus.conf" --address="unix:path=$dir/notify-bus" \
    --nofork --nopidfile --print-address=1 >"$dir/notify-bus.address" &
  local bus=$!
  await_line "$dir/notify-bus.address" || true
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/notify-bus" "$build/bin/bramblecot-dbus-stub" --bus session \
    --log "$dir/notifications.log" --notifications actions,body >"$dir/notifications.ready" &
  local stub=$!
  await_line "$dir/notifications.ready" || true
  BRAMBLECOT_NOTIFICATIONS_BUS="unix:path=$dir/notify-bus" "$build/bin/Bramblecot" >"$dir/app.log" 2>&1 &
  local app=$!
  # The window opens on the clock tick after the daemon first answers.
  sleep "${APP_SETTLE:-4}"
  local status=0
  "$build/bin/bramblecot-snap" "$shot" || status=$?
  kill -TERM "$app"; wait "$app" || true
  kill -TERM "$stub" "$bus"; wait "$stub" "$bus" || true
  return "$status"
}

# Runs the installed copy PROGRAM, then the one the hand-over starts in its
# place (the process running the installed program with another id; none
# within 30 s: the app was quit without updating), logging to LOG; the
# running copy's id is kept in PIDFILE.
demo_run_copies() {
  local program=$1 log=$2 pidfile=$3
  "$program" >>"$log" 2>&1 &
  local first=$!
  echo "$first" >"$pidfile"
  wait "$first" || true
  local end=$((SECONDS + 30)) exe next
  while [ "$SECONDS" -lt "$end" ]; do
    for exe in /proc/[0-9]*/exe; do
      [ "$(readlink "$exe" 2>/dev/null)" = "$program" ] || continue
      next=${exe#/proc/}; next=${next%/exe}
      [ "$next" = "$first" ] && continue
      echo "$next" >"$pidfile"
      while kill -0 "$next" 2>/dev/null; do sleep 0.5; done
      return 0
    done
    sleep 0.5
  done
}

# At the end of a run with --once: the daemon is stopped through its
# control socket, the rest by their ids, and the demo's folder goes.
demo_stop_all() {
  "$build/bin/bramblecot-harness-ask" --control "$control" stop >/dev/null
  wait "$daemon_pid" || true
  demo_stop
  demo_keep
  echo "== stopped"
}

# What a user keeping the daemon (and the plane) needs to know.
demo_daemon_text() {
  cat <<TEXT

The daemon runs as pid $daemon_pid, its files in $dir.
Point a shell at it:
  export BRAMBLECOT_SOCKET=$socket
  $build/bin/bramblecot status
Steer the simulation (see harness/README.md for every command):
  $build/bin/bramblecot-harness-ask --control $control 'network none'
  $build/bin/bramblecot-harness-ask --control $control 'advance 60'
Requests it has seen: $dir/requests.log
TEXT
  [ -n "$plane_pid" ] || return 0
  cat <<TEXT

The control plane runs as pid $plane_pid at $plane_origin, trusting only
$dir/tls/ca.pem:
  curl --cacert $dir/tls/ca.pem $plane_origin/download/Bramblecot-linux.json
  curl --cacert $dir/tls/ca.pem -d '' $plane_origin/api/auth/challenge
Steer it (see harness/plane/README.md):
  $build/bin/bramblecot-harness-ask --control $dir/plane-control.sock 'status /api/tunnels 500'
Requests it has seen: $dir/plane-requests.log
TEXT
}

# The one command that ends what the demo left running: said last.
demo_stop_text() {
  cat <<TEXT

Stop everything the demo started, and remove its folder:
  $dir/stop
TEXT
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  "$@"
fi
