# Sourced by the program's scripted tests. `fail` is the caller's.

# Runs the calling script again under a virtual display when there is none:
# call as `with_display "$0" "$@"`.
with_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${KX2_SMOKE_NO_XVFB:-}" ] && command -v Xvfb >/dev/null; then
    KX2_SMOKE_NO_XVFB=1 exec "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/with-display.sh" "$@"
  fi
}

# How many seconds a test waits for something that must come: a sanitizer
# build on a loaded machine is slow, and only a broken run waits this out.
patience=60

# Runs the command every tenth of a second until it succeeds; fails when
# $1 seconds pass first.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

gone() { ! kill -0 "$1" 2>/dev/null; }

# Prints a display name that no X server answers on: no socket file, no
# abstract socket (Linux's, which reaches even into a chroot) and nothing on
# its TCP port. The numbers lie far above those Xvfb hands out from 0.
display_without_server() {
  local n
  for ((n = 5000 + $$ % 1000; n < 7000; n++)); do
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    grep -q " @\?/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null && continue
    (exec 3<>"/dev/tcp/127.0.0.1/$((6000 + n))") 2>/dev/null && continue
    echo ":$n"
    return 0
  done
  return 1
}

# Sends SIGTERM to the process and waits for its end; sets $status to its
# exit status, or kills it and fails when it is still running after a while.
terminate() {
  kill -TERM "$1"
  if ! wait_until "$patience" gone "$1"; then
    kill -KILL "$1"
    wait "$1"
    status=137
    fail "still running $patience s after SIGTERM"
    return
  fi
  wait "$1"
  status=$?
}
