#!/usr/bin/env bash
# Runs the screen saver on the bundled data in a temporary home until its
# start-up has ended and a second of frames has run, then sends SIGTERM: it
# must still be running by then, end with status 0 having saved its state,
# and its log must record no report.
set -u
program=$1
. "$(dirname "$0")/common.sh"
with_display "$0" "$@"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 0700 "$home/run"
export HOME=$home XDG_DATA_HOME=$home/share XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
# A sound device that takes the mix and drops it: the sound system starts
# and closes as on a machine with a sound card.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
fail() {
  echo "FAIL: $*"
  echo "--- program output"; cat "$home/output"
  find "$home" -name '*.log' -exec sh -c 'echo "--- $1"; cat "$1"' sh {} \;
  exit 1
}

"$program" /s >"$home/output" 2>&1 &
pid=$!
# The log gets the title line once start-up is over and just before the
# frame loop; a loaded machine may take a while to get there.
started_or_gone() {
  [ -n "$(find "$home" -path '*/log/*.log' -exec grep -lx 'Velmorant ' {} + 2>/dev/null)" ] || gone "$pid"
}
wait_until "$patience" started_or_gone || { kill -KILL "$pid"; fail "start-up did not end within $patience s"; }
gone "$pid" && { wait "$pid"; fail "ended on its own with status $?"; }
# A second of the frame loop, which must keep running.
sleep 1
kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "ended on its own with status $?"; }
terminate "$pid"
[ "$status" -eq 0 ] || fail "ended with status $status"

[ -n "$(find "$home" -path '*/log/*.log' -print -quit)" ] || fail "wrote no log"
# A clean end saves the settings with this mark.
settings=$(find "$home/config" -name user.reg -print -quit 2>/dev/null)
grep -q '^shutdowncorrect=sz:boolean:true$' "$settings" 2>/dev/null || fail "the settings were not saved as a clean end"
# The log closes with this line when anything was reported during the run.
reported=$(find "$home" -path '*/log/*.log' -exec grep -l "(ASSERT_ERROR)" {} +)
[ -z "$reported" ] || fail "a report was made during the run"

find "$home" -path '*/log/*.log' -exec grep -q "Audio is not available" {} + && fail "the sound system did not start"

echo "ran with sound, ended on SIGTERM with status 0 and no report"
