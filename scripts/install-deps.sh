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
  # A locale with a decimal comma is compiled from its source for one test;
  # ImageMagick decodes the pictures the image loader is compared with.
  test) packages+=(locales imagemagick) ;;
  # glslideshow runs beside the screen saver in its CPU benchmark.
  bench) packages+=(libpixman-1-dev xscreensaver-gl) ;;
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

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
