#!/usr/bin/env bash
# Runs the screen saver full screen on the bundled data.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "$1"); shift
cd "$here/data"
exec "$here/scripts/with-display.sh" "$program" /s "$@"
