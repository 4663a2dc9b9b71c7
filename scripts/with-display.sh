#!/usr/bin/env bash
# Runs a command with an X display: the one set, or a virtual one from Xvfb.
set -eu
if [ -n "${DISPLAY:-}" ] || ! command -v xvfb-run >/dev/null; then
  exec "$@"
fi
# The virtual display runs in a session of its own and Ctrl-C or SIGTERM is
# passed on to the command alone, so that it can end cleanly while its
# display is still there.
pidfile=$(mktemp)
trap 'rm -f "$pidfile"' EXIT
setsid -w xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'echo $$ >"$0"; exec "$@"' "$pidfile" "$@" &
runner=$!
forward() {
  if [ -s "$pidfile" ]; then kill -"$1" "$(cat "$pidfile")" 2>/dev/null || true; fi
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
