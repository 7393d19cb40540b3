#!/usr/bin/env bash
# Fuzz smoke run: builds every libFuzzer target with clang (ASan+UBSan), runs each for a few
# seconds from its seed corpus in fuzz/corpus/<name>/, and fails on the first crash.
# Usage: scripts/fuzz-smoke.sh [seconds per target, default 5]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiled objects are shared between clones and trees (paths below the clone hashed relative).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cd "$here"
seconds="${1:-5}"
build="${VANTOR_FUZZ_BUILD:-build/fuzz}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_FUZZ=ON \
  -DVANTOR_TESTS=OFF -DVANTOR_BENCH=OFF -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined" >/dev/null
targets=()
for src in fuzz/*.cpp; do targets+=("fuzz_$(basename "$src" .cpp)"); done
cmake --build "$build" -j "${VANTOR_JOBS:-8}" --target "${targets[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for t in "${targets[@]}"; do
  name="${t#fuzz_}"
  mkdir -p "$work/$name"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("fuzz/corpus/$name")
  echo "fuzz-smoke: $name for ${seconds}s"
  # New inputs go to the scratch folder, never into the committed seeds.
  (cd "$work" && "$here/$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "$work/$name" "${seeds[@]/#/$here/}" 2>"$work/$name.log") || {
    tail -n 60 "$work/$name.log"
    echo "fuzz-smoke: $name FAILED" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$work/$name.log" || true
done
echo "fuzz-smoke: all targets clean"
