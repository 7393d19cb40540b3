#!/usr/bin/env bash
# The network suite under ThreadSanitizer: the links' send, I/O and main threads, and the dev
# server's thread, over real loopback sockets. Fails on the first reported race.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiled objects are shared between clones and trees (paths below the clone hashed relative).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cd "$here"
jobs="${VANTOR_JOBS:-8}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=thread -DVANTOR_BENCH=OFF -DVANTOR_PCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target vantor_net_tests
"$build/tests/net/vantor_net_tests" --gtest_brief=1
