#!/usr/bin/env bash
# Builds every fuzz driver for libFuzzer with clang (the parsers instrumented,
# AddressSanitizer and UBSan on) in build/fuzz, runs each for SECONDS, at most
# FUZZ_JOBS (default 4) at a time, then keeps what each grew: the files that add
# coverage beyond its seeds, minimised, go to <driver folder>/grown/<name>/,
# which `make test` replays. Crashes are kept as build/fuzz/artifacts/<target>-*.
#
#   fuzz/run-fuzzers.sh [SECONDS [TARGET...]]   (default 60 seconds, every driver)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
wanted=" $* "
jobs=${FUZZ_JOBS:-4}
build=build/fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DKX2_LIBFUZZER=ON -DKX2_BUILD_TESTS=OFF -DKX2_BUILD_BENCH=OFF >/dev/null
# The drivers and what writes their seeds, not the program and the tools.
cmake --build "$build" -j "${JOBS:-4}" --target kx2_fuzz_drivers

mkdir -p "$build/artifacts" "$build/logs"
names=()
while read -r name program grown seeds; do
  [ "$wanted" = "  " ] || [[ "$wanted" == *" $name "* ]] || continue
  names+=("$name")
  work="$build/work/$name"
  rm -rf "$work"
  mkdir -p "$work"
  # libFuzzer takes folders: seed files are copied into one of their own.
  single="$build/seed-files/$name"
  rm -rf "$single"
  mkdir -p "$single"
  corpus=("$work" "$single")
  for seed in "$grown" $seeds; do
    if [ -d "$seed" ]; then
      corpus+=("$seed")
    elif [ -f "$seed" ]; then
      cp "$seed" "$single/"
    fi
  done
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzzing $name for $seconds s"
  # The decoders' budgets are 512 MiB, and no input of a few kilobytes holds a
  # picture that needs more: one larger allocation is a fault.
  "$program" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -malloc_limit_mb=600 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "${corpus[@]}" >"$build/logs/$name.log" 2>&1 &
done <"$build/fuzz-drivers.txt"
status=0
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || status=1; done

for name in "${names[@]}"; do
  read -r _ program grown seeds < <(grep "^$name " "$build/fuzz-drivers.txt")
  log="$build/logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n1)
  echo "$name: ${runs:-?} runs, ${cov:-no coverage line}; log $log"
  # Crashes, sanitizer reports, leaks, timeouts and running out of memory;
  # slow units are kept too, but only noted.
  if grep -qE '^==[0-9]+== ?ERROR' "$log"; then
    echo "$name: FAILED, see $log and $build/artifacts/$name-*" >&2
    status=1
    continue
  fi
  # Seeds go in first, so that only files adding coverage beyond them are kept.
  merge="$build/merge/$name"
  rm -rf "$merge"
  mkdir -p "$merge/seeds"
  cp -r "$build/seed-files/$name/." "$merge/seeds/"
  for seed in $seeds; do
    [ -d "$seed" ] && cp -r "$seed/." "$merge/seeds/"
  done
  from=("$build/work/$name")
  [ -d "$grown" ] && from+=("$grown")
  # Edges alone, not how often they run, decide: the kept corpus stays small.
  "$program" -merge=1 -use_counters=0 "$merge" "${from[@]}" >"$build/logs/$name-merge.log" 2>&1
  rm -rf "$merge/seeds" "$grown"
  mkdir -p "$grown"
  find "$merge" -maxdepth 1 -type f -exec mv {} "$grown/" \;
  echo "$name: $(find "$grown" -type f | wc -l) files kept in $grown"
done
exit $status
