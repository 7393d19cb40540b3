#!/usr/bin/env bash
# Installs the Debian packages Vantor builds with (skips what is installed), then configures and
# builds one tree. Usage: scripts/setup.sh BUILD_DIR [extra cmake args...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiled objects are shared between clones and trees (paths below the clone hashed relative).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libluajit-5.1-dev liblua5.1-0-dev lua5.3
  libthrift-dev libboost-dev python3-thrift libasio-dev libcurl4-openssl-dev nlohmann-json3-dev
  libpugixml-dev libzip-dev libssl-dev libicu-dev librecast-dev libfmt-dev libpng-dev
  libeigen3-dev liblz4-dev libbullet-dev python3 ccache lld
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="${1:?usage: setup.sh BUILD_DIR [cmake args]}"; shift
cmake -S "$here" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
