#!/usr/bin/env bash
# Runs the screen saver on broken copies of the bundled data, each with the
# program beside its own data folder and a temporary home, and checks what
# it says and how it ends: a clear message and status 1 without a display, a
# clear message and a clean end on SIGTERM for data it cannot start from,
# also while a script is stuck.
set -u
program=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/tests/source/common.sh"
with_display "$0" "$@"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
case=$root/case
failed=0

fail() {
  echo "FAIL ($name): $*"
  echo "--- program output"; cat "$case/output"
  failed=1
}

# A fresh case: bin/ holds the program, data/ a copy of the bundled data.
prepare() {
  name=$1
  rm -rf "$case"
  mkdir -p "$case/bin" "$case/home/run"
  chmod 0700 "$case/home/run"
  cp "$program" "$case/bin/"
  cp -r "$here/data" "$case/data"
}

# Through exec, so that a run in the background is the program's own pid.
environment() {
  exec env HOME="$case/home" XDG_DATA_HOME="$case/home/share" XDG_CONFIG_HOME="$case/home/config" \
    XDG_RUNTIME_DIR="$case/home/run" "$@"
}

# Runs to its end (killed after a while); sets $status.
run() {
  (environment timeout "$patience" "$@" "$case/bin/$(basename "$program")" /s >"$case/output" 2>&1)
  status=$?
}

expect_failure() {
  [ "$status" -eq 1 ] || fail "ended with status $status, not 1"
  grep -qF -- "$1" "$case/output" || fail "did not say \"$1\""
}

log_text() { find "$case/home" -path '*/log/*.log' -exec cat {} + 2>/dev/null; }

said() { grep -qF -- "$1" "$case/output"; }
said_or_gone() { said "$1" || gone "$pid"; }

# Starts the saver, waits for it to say $1, then sends SIGTERM: it must
# still be running then and end with status 0.
run_until_said() {
  (environment "$case/bin/$(basename "$program")" /s >"$case/output" 2>&1) &
  pid=$!
  wait_until "$patience" said_or_gone "$1"
  said "$1" || fail "did not say \"$1\""
  stop_and_expect_success
}

# SIGTERM to a saver still running: it must end with status 0.
stop_and_expect_success() {
  kill -0 "$pid" 2>/dev/null || fail "ended before SIGTERM"
  terminate "$pid"
  [ "$status" -eq 0 ] || fail "ended with status $status"
}

# Without a display nothing could ever be seen: an error, not a run. The
# saver asks for X11 alone: no other video driver is tried, nor heard from
# (Wayland's would complain of the runtime folder at every attempt).
no_other_driver() {
  ! said XDG_RUNTIME_DIR || fail "another video driver was tried"
}
prepare "DISPLAY unset"
run env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER
expect_failure 'cannot open display (DISPLAY is not set)'
no_other_driver
prepare "no such display"
nowhere=$(display_without_server) || fail "found no display number without a server"
run env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER DISPLAY="$nowhere"
expect_failure "cannot open display \"$nowhere\""
no_other_driver

# A data folder the engine cannot start from leaves the saver's window
# black: it says why at once, and SIGTERM (or input) still ends it with
# status 0 after a clean shutdown.
prepare "malformed manifest"
printf '<root>\n<Vector id="commands">\n</root>\n' >"$case/data/properties/application.xml"
run_until_said "$case/data: line 3, column 1: Error reading end tag."
prepare "no data folder"
rm -rf "$case/data"
run_until_said "Couldn't find application manifest file"
prepare "manifest without commands"
printf '<root/>\n' >"$case/data/properties/application.xml"
run_until_said "has no command list"

# A script in an endless loop still lets SIGTERM end the program cleanly.
# The program's own folder holds a broken manifest, passed over for the
# data folder beside it.
prepare "endless config.lua"
printf 'print("looping")\nwhile true do end\n' >"$case/data/engine/config.lua"
mkdir -p "$case/bin/data/properties"
printf '<root>' >"$case/bin/data/properties/application.xml"
(environment "$case/bin/$(basename "$program")" /s >"$case/output" 2>&1) &
pid=$!
looping_or_gone() { log_text | grep -q looping || gone "$pid"; }
wait_until "$patience" looping_or_gone
stop_and_expect_success
log_text | grep -q 'Stopping the running script at' || fail "the log does not say the script was stopped"
log_text | grep -qF "Passed over the data folder $case/bin/data" || fail "the log does not say why a folder was passed over"
head -n 1 "$case/output" | grep -q '^Writing the log to /' || fail "the first line does not say where the log is"

[ "$failed" -eq 0 ] && echo "every broken case ended as expected"
exit "$failed"
