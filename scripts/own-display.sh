#!/usr/bin/env bash
# Runs a command on a display of its own (a fresh Xvfb), for tests that need
# the whole screen and the input focus without other tests' windows. Without
# Xvfb the command runs on whatever display there is.
command -v Xvfb >/dev/null || exec "$@"
exec env -u DISPLAY "$(dirname "$0")/with-display.sh" "$@"
