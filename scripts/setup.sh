#!/usr/bin/env bash
# Installs the Debian packages Vantor builds with (skips what is installed), then configures and
# builds one tree. Quiet: it prints its steps and keeps apt's and the build's output in log files.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiled objects are shared between clones and trees (paths below the clone hashed relative).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

usage() {
  cat <<'EOT'
Usage: scripts/setup.sh [--tests] [--packages-only] [--target T]... BUILD_DIR [cmake args...]

Installs the Debian packages Vantor needs (apt-get; as root, or through sudo), skipping those
already installed, then configures BUILD_DIR with CMake and Ninja and builds it.

  --tests          also install what the test suites, benchmarks and fuzzing need (GoogleTest,
                   Google Benchmark, the reference libraries, clang); without it only what the
                   client, the packer and the dev server need
  --packages-only  install and stop (no BUILD_DIR)
  --target T       build only target T (repeatable); default: everything the tree configures
  -h, --help       this text

Environment: VANTOR_JOBS, the build's parallel jobs (default: the number of cores).
Logs: BUILD_DIR/setup-apt.log, BUILD_DIR/setup-configure.log, BUILD_DIR/setup-build.log.
EOT
}

# What the client, vantor-pack and vantor-devserver build with.
client_packages=(
  build-essential cmake ninja-build pkg-config ccache lld
  libluajit-5.1-dev libthrift-dev libboost-dev libasio-dev libcurl4-openssl-dev nlohmann-json3-dev
  libpugixml-dev libzip-dev libssl-dev libicu-dev librecast-dev libfmt-dev libpng-dev
)
# Everything: the client's, then the tests', benchmarks' and fuzzing's (scripts/check-deps.sh
# holds the builds to this list).
packages=(
  build-essential cmake ninja-build pkg-config ccache lld
  libluajit-5.1-dev libthrift-dev libboost-dev libasio-dev libcurl4-openssl-dev nlohmann-json3-dev
  libpugixml-dev libzip-dev libssl-dev libicu-dev librecast-dev libfmt-dev libpng-dev
  clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.1-0-dev lua5.3 luajit python3-thrift python3-six libeigen3-dev liblz4-dev libbullet-dev python3
)

tests=0 only_packages=0 targets=()
while (($#)); do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --tests) tests=1; shift ;;
    --packages-only) only_packages=1; shift ;;
    --target) [ $# -ge 2 ] || { echo "setup: --target needs a name" >&2; exit 2; }; targets+=("$2"); shift 2 ;;
    -*) echo "setup: unknown option $1 (see scripts/setup.sh --help)" >&2; exit 2 ;;
    *) break ;;
  esac
done
if ((only_packages == 0)) && (($# == 0)); then
  usage >&2
  exit 2
fi
build="${1:-}"
(($#)) && shift
logdir="${build:-$here/build}"
mkdir -p "$logdir"
jobs="${VANTOR_JOBS:-$(nproc)}"

if ((tests)); then wanted=("${packages[@]}"); else wanted=("${client_packages[@]}"); fi
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: ${#missing[@]} packages are missing (${missing[*]}); run as root, or install sudo" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  apt_log="$logdir/setup-apt.log"
  echo "setup: installing ${#missing[@]} packages (log: $apt_log)"
  if ! { "${sudo_cmd[@]}" apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
       >"$apt_log" 2>&1; then
    tail -n 20 "$apt_log" >&2
    echo "setup: installing packages failed (full log: $apt_log)" >&2
    exit 1
  fi
fi
((only_packages)) && exit 0

echo "setup: configuring $build"
if ! cmake -S "$here" -B "$build" -G Ninja "$@" >"$build/setup-configure.log" 2>&1; then
  tail -n 30 "$build/setup-configure.log" >&2
  echo "setup: configuring failed (full log: $build/setup-configure.log)" >&2
  exit 1
fi

# The build's own lines go to the log; the steps show as "building N/M" every tenth of the way.
build_log="$build/setup-build.log"
set +e
NINJA_STATUS="[%f/%t] " cmake --build "$build" -j "$jobs" ${targets[@]+--target "${targets[@]}"} 2>&1 |
  tee "$build_log" |
  awk -v name="$build" '
    match($0, /^\[[0-9]+\/[0-9]+\] /) {
      split(substr($0, 2, RLENGTH - 3), f, "/")
      step = int(10 * f[1] / f[2])
      if (step > last) { last = step; printf "setup: building %s %d/%d\n", name, f[1], f[2]; fflush() }
    }'
status=${PIPESTATUS[0]}
set -e
if ((status)); then
  grep -E 'error|FAILED' "$build_log" | head -n 30 >&2 || true
  echo "setup: building $build failed (full log: $build_log)" >&2
  exit 1
fi
warnings=$(grep -c 'warning:' "$build_log" || true)
if ((warnings)); then
  echo "setup: built $build ($warnings compiler warnings: see $build_log)"
else
  echo "setup: built $build"
fi
