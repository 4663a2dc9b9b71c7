# Sourced by the program's scripted tests. `fail` is the caller's.

# Runs the calling script again under a virtual display when there is none:
# call as `with_display "$0" "$@"`.
with_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${KX2_SMOKE_NO_XVFB:-}" ] && command -v Xvfb >/dev/null; then
    KX2_SMOKE_NO_XVFB=1 exec "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/with-display.sh" "$@"
  fi
}

# Sends SIGTERM to the process and gives it five seconds to end; sets
# $status to its exit status, or kills it and fails.
terminate() {
  kill -TERM "$1"
  for _ in $(seq 50); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    kill -KILL "$1"
    wait "$1"
    status=137
    fail "still running 5 s after SIGTERM"
    return
  fi
  wait "$1"
  status=$?
}
