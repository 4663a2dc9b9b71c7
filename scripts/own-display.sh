#!/usr/bin/env bash
# Runs a command on a display of its own (a fresh Xvfb), for tests that need
# the whole screen and the input focus without other tests' windows. Without
# Xvfb the command runs on whatever display there is.
set -u
command -v Xvfb >/dev/null || exec "$@"
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$dir/display") "$@"
