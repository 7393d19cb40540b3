#!/usr/bin/env bash
# The rest of CI after the main suite (scripts/test.sh):
# - every suite again on PUC Lua 5.1 (the main suite runs on LuaJIT; nearly every suite drives
#   scripts through the binding layer, so all of them run), with AddressSanitizer and
#   UndefinedBehaviorSanitizer;
# - a Release tree: every suite, every benchmark program once briefly (scripts/bench-smoke.sh),
#   then the demo (scripts/demo.sh) on it against the dev server and the commands of
#   docs/getting-started.md (scripts/test-getting-started.sh);
# - the set-up check: every system header and shared library comes from a package the set-up
#   installs, and the check fails when one is left out; the set-up scripts' own check;
# - the fuzz smoke run and the network suite under ThreadSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiled objects are shared between clones and trees (paths below the clone hashed relative).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cd "$here"
jobs="${VANTOR_JOBS:-$(nproc)}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

build=build/test-lua51
scripts/setup.sh --tests "$build" -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=address,undefined \
  -DVANTOR_LUA=lua51 -DVANTOR_BENCH=OFF -DVANTOR_WERROR=ON -DVANTOR_PCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g1
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300

# Release, with its tests; the demo then runs on this tree.
# The Release tree compiles every source on its own (no unity batches): a source that leans on an
# include made by the one before it in a batch fails here.
scripts/setup.sh --tests build/release -DCMAKE_BUILD_TYPE=Release -DVANTOR_TESTS=ON -DVANTOR_PCH=OFF -DVANTOR_UNITY=OFF
ctest --test-dir build/release -j "$jobs" --output-on-failure --timeout 300
# Every benchmark program once, briefly: one that cannot set up fails here.
scripts/bench-smoke.sh build/release
VANTOR_DEMO_TREE=build/release scripts/demo.sh
# The getting-started page's commands, on the same tree, against the output the page shows.
VANTOR_DEMO_TREE=build/release scripts/test-getting-started.sh

# What the builds read and load comes from the set-up's packages.
scripts/test-check-deps.sh build/test
# The set-up scripts' help and their stop without root or sudo.
scripts/test-setup.sh
scripts/check-deps.sh build/release

# Fuzz targets, briefly, on their seed corpora.
scripts/fuzz-smoke.sh 5

# The network suite under ThreadSanitizer.
scripts/tsan-net.sh
