#!/usr/bin/env bash
# The screen saver beside xscreensaver's glslideshow, each full screen on a
# fresh 1920 x 1080 Xvfb for SECONDS (default 60): CPU seconds (user + system,
# every thread) and peak resident memory of each, and the ratio of CPU. Then
# how long the saver takes to end after SIGTERM, and whether it saved its
# settings as a clean end.
#   bench/saver-cpu.sh build/release/source/VelmorantScreensaver [SECONDS]
set -eu
program=$(realpath "$1")
seconds=${2:-60}
glslideshow=/usr/libexec/xscreensaver/glslideshow
[ -x "$glslideshow" ] || { echo "glslideshow is missing: make bench-deps installs xscreensaver-gl" >&2; exit 1; }
ticks=$(getconf CLK_TCK)

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_display() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  server=$!
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(head -n 1 "$work/display")
}

stop_display() {
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=
  : >"$work/display"
}

# CPU seconds (user + system of all threads) and peak RSS in MiB of a
# running process.
usage() {
  local stat
  stat=$(sed 's/^.*) //' "/proc/$1/stat")
  read -r -a fields <<<"$stat"
  # utime and stime are the 12th and 13th fields after the command name.
  local cpu=$((fields[11] + fields[12]))
  local hwm
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$1/status")
  awk -v c="$cpu" -v t="$ticks" -v h="$hwm" 'BEGIN {printf "%.2f %.1f\n", c / t, h / 1024}'
}

# Runs "$@" for $seconds on a fresh display in a fresh home, leaving it
# running as $last_pid; its usage goes to $work/usage.
measure() {
  start_display
  local home=$work/home
  rm -rf "$home"
  mkdir -p -m 0700 "$home" "$home/run"
  HOME=$home XDG_DATA_HOME=$home/share XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run \
    "$@" >"$work/output" 2>&1 &
  local pid=$!
  sleep "$seconds"
  kill -0 "$pid" 2>/dev/null || { echo "$1 ended early:" >&2; cat "$work/output" >&2; exit 1; }
  usage "$pid" >"$work/usage"
  last_pid=$pid
}

measure "$program" /s
read -r saver_cpu saver_rss <"$work/usage"
# The saver's end: SIGTERM, then the time until it has gone.
begin=$(date +%s%N)
kill -TERM "$last_pid"
wait "$last_pid" && status=0 || status=$?
end=$(date +%s%N)
stop_ms=$(((end - begin) / 1000000))
saved=no
grep -qs '^shutdowncorrect=sz:boolean:true$' "$work/home/config/vantorel/user.reg" && saved=yes
stop_display

measure "$glslideshow" -root
read -r gl_cpu gl_rss <"$work/usage"
kill -TERM "$last_pid"
wait "$last_pid" 2>/dev/null || true
stop_display

echo "Full screen 1920 x 1080 on Xvfb, $seconds s each:"
printf '  %-22s %8s CPU s %8s MiB peak RSS\n' VelmorantScreensaver "$saver_cpu" "$saver_rss"
printf '  %-22s %8s CPU s %8s MiB peak RSS\n' glslideshow "$gl_cpu" "$gl_rss"
awk -v a="$saver_cpu" -v b="$gl_cpu" 'BEGIN {printf "  CPU ratio (saver / glslideshow): %.3f (the budget is 0.5)\n", a / b}'
echo "SIGTERM to exit: $stop_ms ms, status $status, settings saved as a clean end: $saved"
