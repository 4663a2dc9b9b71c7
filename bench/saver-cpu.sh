#!/usr/bin/env bash
# The screen saver beside xscreensaver's glslideshow, like with like: each
# full screen on a fresh 1920 x 1080 Xvfb for SECONDS (default 60) after its
# first frame, RUNS times in turn (default 3). glslideshow shows the saver's
# own bumper pictures and is kept animating (--cutoff 0). The frames are what
# reaches the screen, counted by saver-watch from the X server's DAMAGE
# reports. For each: CPU per drawn frame and total CPU, of the program alone
# and with the X server's share, medians over the runs, and the ratios saver
# / glslideshow. Then how long the saver takes to end after SIGTERM, and
# whether it saved its settings as a clean end. REFERENCE=PROGRAM runs a
# second build of the saver in turn with them (an older one, say) and gives
# the ratios to it too.
#   bench/saver-cpu.sh build/release/source/VelmorantScreensaver [SECONDS] [RUNS]
# saver-watch is looked for beside the benchmarks (build/release/bench), or
# where SAVER_WATCH names it.
set -eu
program=$(realpath "$1")
reference=${REFERENCE:+$(realpath "$REFERENCE")}
seconds=${2:-60}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
watch=${SAVER_WATCH:-$(dirname "$program")/../bench/saver-watch}
glslideshow=/usr/libexec/xscreensaver/glslideshow
[ -x "$glslideshow" ] || { echo "glslideshow is missing: make bench-deps installs xscreensaver-gl" >&2; exit 1; }
[ -x "$watch" ] || { echo "no saver-watch at $watch: make bench builds it" >&2; exit 1; }

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

start_display() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  server=$!
  for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  display=:$(head -n 1 "$work/display")
}

stop_display() {
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=
}

# A fresh home; glslideshow's finds the bumpers through xscreensaver's
# settings file.
fresh_home() {
  rm -rf "$work/home"
  mkdir -p -m 0700 "$work/home" "$work/home/run" "$work/home/pictures"
  cp "$here"/../data/images/screensaver/bumper_*.png "$work/home/pictures/"
  printf 'grabDesktopImages:\tFalse\ngrabVideoFrames:\tFalse\nchooseRandomImages:\tTrue\nimageDirectory:\t%s\n' \
    "$work/home/pictures" >"$work/home/.xscreensaver"
}

# Runs "$@" under saver-watch on a fresh display in a fresh home; its
# name=value lines go to $work/<tag>.<run>.
measure() {
  local tag=$1 run=$2; shift 2
  start_display
  fresh_home
  HOME=$work/home XDG_DATA_HOME=$work/home/share XDG_CONFIG_HOME=$work/home/config \
    XDG_RUNTIME_DIR=$work/home/run PATH=/usr/libexec/xscreensaver:$PATH DISPLAY=$display \
    "$watch" --seconds "$seconds" --server "$server" --end term -- "$@" \
    >"$work/$tag.$run" 2>"$work/$tag.$run.err" ||
    { echo "$tag: saver-watch failed:" >&2; cat "$work/$tag.$run.err" >&2; exit 1; }
  if [ "$tag" != glslideshow ]; then
    grep -qs '^shutdowncorrect=sz:boolean:true$' "$work/home/config/vantorel/user.reg" && echo "saved=yes" ||
      echo "saved=no"
  fi >>"$work/$tag.$run"
  stop_display
}

value() { sed -n "s/^$2=//p" "$1"; }

for run in $(seq "$runs"); do
  measure saver "$run" "$program" /s
  [ -z "$reference" ] || measure reference "$run" "$reference" /s
  measure glslideshow "$run" "$glslideshow" -root --cutoff 0
done

# Per run: fps, CPU ms per frame alone and with the server, CPU s alone and
# with the server; then the medians.
table() {
  local tag=$1
  for run in $(seq "$runs"); do
    local f=$work/$tag.$run
    awk -v fps="$(value "$f" fps)" -v frames="$(value "$f" frames)" -v cpu="$(value "$f" cpu_s)" \
      -v x="$(value "$f" server_cpu_s)" \
      'BEGIN {printf "%.2f %.3f %.3f %.2f %.2f\n", fps, cpu * 1000 / frames, (cpu + x) * 1000 / frames, cpu, cpu + x}'
  done >"$work/$tag.table"
  median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
  for column in 1 2 3 4 5; do cut -d' ' -f"$column" "$work/$tag.table" | median; done | paste -sd' '
}
read -r s_fps s_frame s_framex s_cpu s_cpux <<<"$(table saver)"
read -r g_fps g_frame g_framex g_cpu g_cpux <<<"$(table glslideshow)"
tags="saver glslideshow"
[ -z "$reference" ] || { tags="saver reference glslideshow"; read -r r_fps r_frame r_framex r_cpu r_cpux <<<"$(table reference)"; }

echo "Full screen 1920 x 1080 on Xvfb, $seconds s after the first frame, median of $runs runs each, in turn:"
printf '  %-21s %8s %14s %14s %10s %10s\n' "" "frames/s" "CPU ms/frame" "+X server" "CPU s" "+X server"
for tag in $tags; do
  while read -r fps frame framex cpu cpux; do
    printf '  %-21s %8s %14s %14s %10s %10s\n' "  $tag run" "$fps" "$frame" "$framex" "$cpu" "$cpux"
  done <"$work/$tag.table"
done
printf '  %-21s %8s %14s %14s %10s %10s\n' VelmorantScreensaver "$s_fps" "$s_frame" "$s_framex" "$s_cpu" "$s_cpux"
[ -z "$reference" ] ||
  printf '  %-21s %8s %14s %14s %10s %10s\n' reference "$r_fps" "$r_frame" "$r_framex" "$r_cpu" "$r_cpux"
printf '  %-21s %8s %14s %14s %10s %10s\n' glslideshow "$g_fps" "$g_frame" "$g_framex" "$g_cpu" "$g_cpux"
awk -v a="$s_frame" -v b="$g_frame" -v ax="$s_framex" -v bx="$g_framex" -v c="$s_cpu" -v d="$g_cpu" \
  -v cx="$s_cpux" -v dx="$g_cpux" 'BEGIN {
    printf "  ratio saver / glslideshow: per frame %.3f, with the X server %.3f (the budget is 0.2)\n", a / b, ax / bx
    printf "                             total CPU %.3f, with the X server %.3f\n", c / d, cx / dx
  }'
[ -z "$reference" ] || awk -v a="$s_framex" -v b="$r_framex" -v c="$s_cpux" -v d="$r_cpux" 'BEGIN {
    printf "  ratio saver / reference, with the X server: per frame %.3f, total CPU %.3f\n", a / b, c / d
  }'
awk -v f="$s_framex" 'BEGIN {printf "  saver with the X server: %.2f ms a frame (the budget is 4)\n", f}'
[ "$(awk -v f="$g_fps" 'BEGIN {print (f < 1)}')" = 1 ] && echo "  note: glslideshow drew under one frame a second"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  f=$work/saver.$run
  echo "SIGTERM to exit (run $run): $(value "$f" exit_ms) ms, status $(value "$f" status)," \
    "settings saved as a clean end: $(value "$f" saved)"
done
