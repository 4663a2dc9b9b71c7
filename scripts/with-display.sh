#!/usr/bin/env bash
# Runs a command with an X display: the one set, or a virtual one from Xvfb.
# Xvfb picks its own free display number (-displayfd), so several runs at
# once never share or steal a display.
set -eu
if [ -n "${DISPLAY:-}" ] || ! command -v Xvfb >/dev/null; then
  exec "$@"
fi
dir=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
# The server and the command run in sessions of their own: Ctrl-C or SIGTERM
# is passed on to the command alone, so that it can end cleanly while its
# display is still there.
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
# A loaded machine may take a while to start it.
deadline=$((SECONDS + 60))
until [ -s "$dir/display" ]; do
  kill -0 "$server" 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
  [ "$SECONDS" -lt "$deadline" ] || { echo "Xvfb did not start within a minute" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -n 1 "$dir/display")"
setsid -w sh -c 'echo $$ >"$0"; exec "$@"' "$dir/pid" "$@" &
runner=$!
forward() {
  if [ -s "$dir/pid" ]; then kill -"$1" "$(cat "$dir/pid")" 2>/dev/null || true; fi
}
trap 'forward INT' INT
trap 'forward TERM' TERM
# A trapped signal ends the wait early; wait again until the command is done.
while :; do
  status=0
  wait "$runner" || status=$?
  kill -0 "$runner" 2>/dev/null || break
done
exit "$status"
