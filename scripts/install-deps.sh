#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, only those missing.
# Not root and something missing: prints the apt-get line and stops.
# An argument names a make target whose own packages are wanted too (test, bench, fuzz).
set -eu

packages=(
  g++ make cmake ninja-build pkg-config
  libboost-dev libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.1-0-dev libtinyxml-dev libminizip-dev zlib1g-dev
  libpng-dev libjpeg-dev libopenjp2-7-dev libfreetype-dev fonts-dejavu-core
  libglew-dev libglu1-mesa-dev libsdl2-dev libvorbis-dev
  xvfb xauth unicode-data
)
case "${1:-}" in
  # The tests press a key with xdotool; a locale with a decimal comma is
  # compiled from its source for one test; ImageMagick makes the pictures the
  # image readers are compared with; one test runs the saver under
  # xscreensaver's daemon.
  test) packages+=(xdotool locales imagemagick xscreensaver) ;;
  # glslideshow runs beside the screen saver in its CPU benchmark, which
  # watches both through the X server's DAMAGE and XTEST extensions;
  # bench/saver-timing.py is Python; bench/saver-endings.py asks xwininfo
  # for the screen's windows.
  bench) packages+=(libpixman-1-dev xscreensaver-gl libxdamage-dev libxtst-dev python3 x11-utils) ;;
  # The fuzz drivers build with clang and link libFuzzer.
  fuzz) packages+=(clang libclang-rt-dev) ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi

# Another package run (an engineer's, unattended upgrades) may hold apt's
# locks for a while: dpkg's own is waited for by apt-get itself; those of the
# package lists and of the download folder are not, so the run is tried
# again until they are free, for ten minutes at most.
apt_get() {
  local deadline=$((SECONDS + 600)) errors said=
  errors=$(mktemp)
  until apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$errors"; do
    if ! grep -q 'Could not get lock\|Unable to lock\|Unable to acquire' "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return 1
    fi
    [ -n "$said" ] || echo "Waiting for another package run to let go of apt's lock..." >&2
    said=1
    sleep 5
  done
  cat "$errors" >&2
  rm -f "$errors"
}

export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
