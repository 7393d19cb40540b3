#!/usr/bin/env bash
# Runs every benchmark program of a build tree once, briefly: each benchmark a single short round.
# Fails when a program exits non-zero, which a benchmark that cannot set up (boot, load, connect)
# makes it do. Figures from this run mean nothing; docs/performance.md says how to measure.
# Usage: scripts/bench-smoke.sh BUILD_DIR
set -euo pipefail
build="${1:?usage: bench-smoke.sh BUILD_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
shopt -s nullglob
progs=("$build"/bench/bench_*)
((${#progs[@]})) || { echo "bench-smoke: no benchmark programs in $build/bench" >&2; exit 1; }
logs="$build/bench-smoke"
mkdir -p "$logs"
failed=0
for p in "${progs[@]}"; do
  [ -x "$p" ] || continue
  name="$(basename "$p")"
  if (cd "$here" && VANTOR_SOURCE_DIR="$here" timeout 300 "$p" --benchmark_min_time=0.001 >"$logs/$name.log" 2>&1); then
    echo "bench-smoke: $name ok"
  else
    echo "bench-smoke: $name FAILED (log: $logs/$name.log)" >&2
    tail -n 15 "$logs/$name.log" >&2
    failed=1
  fi
done
exit "$failed"
