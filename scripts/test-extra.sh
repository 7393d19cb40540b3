#!/usr/bin/env bash
# The script test suites again on PUC Lua 5.1 (the main suite runs on LuaJIT), with
# AddressSanitizer and UndefinedBehaviorSanitizer. Script tests are the GoogleTest suites whose
# names start with "Script" or "Lua" (binding layer, Lua host, script tables).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
jobs="${VANTOR_JOBS:-$(nproc)}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

build=build/test-lua51
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=address,undefined \
  -DVANTOR_LUA=lua51 -DVANTOR_BENCH=OFF >/dev/null
targets=()
for suite in engine app net; do
  [ -f "tests/$suite/CMakeLists.txt" ] && targets+=("vantor_${suite}_tests")
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 -R '^(Script|Lua)'

# Fuzz targets, briefly, on their seed corpora.
scripts/fuzz-smoke.sh 5

# The network suite under ThreadSanitizer.
scripts/tsan-net.sh
