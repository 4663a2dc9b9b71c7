#!/usr/bin/env bash
# Runs the screen saver the way a desktop does: xscreensaver's daemon is told
# to blank, starts the program in its own window (/p $XSCREENSAVER_WINDOW),
# and is told to unblank. The program must draw the scene into the daemon's
# window, end when the daemon stops it, save its state as a clean end, and
# leave no X error in the daemon's log.
set -u
program=$1
. "$(dirname "$0")/common.sh"
with_display "$0" "$@"

command -v xscreensaver >/dev/null || { echo "skipped: xscreensaver is not installed"; exit 77; }

dir=$(mktemp -d)
daemon=
cleanup() {
  if [ -n "$daemon" ]; then kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null; fi
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- daemon log"; cat "$dir/daemon.log"
  find "$dir/home" -name '*.log' -exec sh -c 'echo "--- $1"; cat "$1"' sh {} \;
  exit 1
}

# The daemon launches no screen saver for root, so as root it runs as nobody,
# on a copy of the program and its data that nobody may read.
home=$dir/home
mkdir -p "$home/run" "$dir/saver"
chmod 0700 "$home/run"
cp "$program" "$dir/saver/VelmorantScreensaver"
cp -r "$(dirname "$0")/../../data" "$dir/saver/data"
cat >"$home/.xscreensaver" <<EOF
timeout: 0:30:00
lock: False
fade: False
unfade: False
splash: False
mode: one
selected: 0
programs: "Velmorant" $dir/saver/VelmorantScreensaver /p \$XSCREENSAVER_WINDOW \\n\\
EOF
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$dir"
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

"${run_as[@]}" env HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" \
  XDG_RUNTIME_DIR="$home/run" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  xscreensaver -no-splash -verbose >"$dir/daemon.log" 2>&1 &
daemon=$!

command_daemon() { xscreensaver-command "$@" >/dev/null 2>&1; }
wait_until "$patience" command_daemon -time || fail "the daemon did not answer within $patience s"
command_daemon -activate || fail "the daemon did not take -activate"

saver() { pgrep -f "^$dir/saver/VelmorantScreensaver /p" | head -n 1; }
# The log gets the title line once start-up is over and the frames begin.
started() { [ -n "$(find "$home" -path '*/log/*.log' -exec grep -lx 'Velmorant ' {} + 2>/dev/null)" ]; }
wait_until "$patience" started || fail "the saver did not get through its start-up within $patience s"
pid=$(saver)
[ -n "$pid" ] || fail "the saver ended on its own"

# The screen must come to show the scene, not stay black.
mean=
bright() {
  mean=$(import -silent -window root -format '%[fx:int(1000*mean)]' info: 2>/dev/null)
  [ "${mean:-0}" -gt 20 ]
}
wait_until "$patience" bright || fail "the screen is black (mean brightness ${mean:-none} of 1000)"

command_daemon -deactivate || fail "the daemon did not take -deactivate"
wait_until "$patience" gone "$pid" || fail "the saver was still running $patience s after the daemon stopped it"

settings=$(find "$home/config" -name user.reg -print -quit 2>/dev/null)
grep -q '^shutdowncorrect=sz:boolean:true$' "$settings" 2>/dev/null || fail "the settings were not saved as a clean end"
reported=$(find "$home" -path '*/log/*.log' -exec grep -l "(ASSERT_ERROR)" {} +)
[ -z "$reported" ] || fail "a report was made during the run"
grep -qi "X error" "$dir/daemon.log" && fail "the daemon's log has X errors"

echo "drew in the daemon's window (brightness $mean of 1000), ended when it unblanked, saved as a clean end"
