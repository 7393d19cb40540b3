#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer on LuaJIT, runs every suite, then scripts/test-extra.sh (every suite on
# Lua 5.1, a Release tree with the demo, the set-up check, fuzzing, ThreadSanitizer).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiled objects are shared between clones and trees (paths below the clone hashed relative).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cd "$here"
jobs="${VANTOR_JOBS:-$(nproc)}"
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  cat <<'EOT'
Usage: scripts/test.sh

Installs every package the builds need (as root or through sudo), then runs the whole test suite:
the include check, every suite under AddressSanitizer + UndefinedBehaviorSanitizer on LuaJIT (then
shuffled and repeated), every suite on Lua 5.1, the Release tree's suites and the demo, the set-up
check, a short fuzz run and the network suite under ThreadSanitizer (scripts/test-extra.sh).

Environment: VANTOR_JOBS (parallel jobs, default: the number of cores), VANTOR_SHUFFLE_SEED.
EOT
  exit 0
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Packages first: the include check itself needs python3, which a minimal Debian lacks.
scripts/setup.sh --tests --packages-only
# The trees below take about 20 GB; a full disk shows up late, as a linker crash.
free_kb="$(df -Pk . | awk 'NR==2 {print $4}')"
if [ "${free_kb:-0}" -lt $((20 * 1024 * 1024)) ]; then
  echo "vantor: warning: $((free_kb / 1024 / 1024)) GB free here; the test trees need about 20 GB" >&2
fi
# Includes point down the layer order (fast; fails before anything is built).
scripts/check-deps.sh
# CI's trees build without precompiled headers: ccache then shares their objects between clones
# (a precompiled header holds its build folder's path), and they show that nothing leans on one.
# Line tables only (-g1): sanitizer reports keep files and lines, and the test trees stay small.
scripts/setup.sh --tests build/test -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=address,undefined -DVANTOR_BENCH=OFF -DVANTOR_WERROR=ON -DVANTOR_PCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g1
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 300 | tee "$log"
total="$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)"

# Every suite again in one process, shuffled and repeated: a test that leans on state another
# test left behind fails here. The seed is printed so a failure can be replayed.
seed="${VANTOR_SHUFFLE_SEED:-$(( $(date +%s) % 10000 + 1 ))}"
echo "vantor: each suite shuffled in one process, 3 rounds, seed $seed"
pids=()
for exe in build/test/tests/*/vantor_*_tests; do
  name="$(basename "$exe")"
  ( VANTOR_SOURCE_DIR="$here" "$exe" --gtest_shuffle --gtest_repeat=3 --gtest_random_seed="$seed" \
      >"build/test/$name.shuffled.log" 2>&1 || { echo "vantor: $name failed shuffled (seed $seed); see build/test/$name.shuffled.log" >&2; exit 1; } ) &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done

if [ -f scripts/test-extra.sh ]; then
  scripts/test-extra.sh
fi
echo "vantor: the main suite, every suite on Lua 5.1 and in Release, the demo, the set-up check, the fuzz smoke run and the network suite under ThreadSanitizer all passed"
echo "${total:-0} passed, 0 failed"
