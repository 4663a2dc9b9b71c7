#!/usr/bin/env bash
# Runs a command with an X display: the one set, or a virtual one from Xvfb.
set -eu
if [ -n "${DISPLAY:-}" ] || ! command -v xvfb-run >/dev/null; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
