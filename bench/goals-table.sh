#!/usr/bin/env bash
# Rows of docs/performance.md's goals table from whole runs of the benchmark programs, each pinned
# to one CPU: every run gives medians of five repetitions (CPU time, so time the CPU spent on
# other work is left out); a row shows the first run's ratio, whether the goal held in it and in
# how many runs, and the spread of the other runs. The RC6 rows come from the same runs: the
# benchmark measures each vector width the CPU has (VANTOR_RC6_KERNEL caps only the client's pick).
# Usage: bench/goals-table.sh BUILD_DIR [RUNS=5] [CPU=12]
set -euo pipefail
build="${1:?usage: goals-table.sh BUILD_DIR [RUNS] [CPU]}"
runs="${2:-5}"
cpu="${3:-12}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$build/goals-table"
progs=(net_codec_bench lua_bench)
mkdir -p "$out"
for i in $(seq 1 "$runs"); do
  for prog in "${progs[@]}"; do
    (cd "$here" && VANTOR_SOURCE_DIR="$here" taskset -c "$cpu" "$build/bench/bench_$prog" \
      --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_format=json --benchmark_out_format=json --benchmark_out="$out/$prog.$i.json" >/dev/null)
  done
  echo "goals-table: run $i of $runs done (load $(cut -d' ' -f1-3 /proc/loadavg))" >&2
done
python3 - "$out" "$runs" "${progs[@]}" <<'PY'
import json, sys
out, runs, progs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
def medians(i):
    m, ctx = {}, {}
    for prog in progs:
        d = json.load(open(f"{out}/{prog}.{i}.json"))
        for b in d["benchmarks"]:
            if b.get("aggregate_name") == "median":
                m[b["run_name"]] = b["cpu_time"]
        if prog == progs[0]: ctx = d["context"]
    return m, ctx
data = [medians(i) for i in range(1, runs + 1)]
ctx = data[0][1]
print(f"machine: {ctx.get('num_cpus')} x {ctx.get('mhz_per_cpu')} MHz, load {', '.join('%.1f' % x for x in ctx.get('load_avg', []))} "
      f"at the first run; RC6 client pick {ctx.get('rc6_client_kernel')}, AVX-512 {ctx.get('rc6_avx512', 'present')}")
# (label, reference name, subject name, goal, higher ratio is better)
rows = []
for corpus in ("packets", "mixed", "text"):
    for n in ("1024", "65536"):
        rows.append((f"QuickLZ round trip, {corpus} {int(n)//1024} KiB", f"BM_RoundTrip_LZ4/{corpus}/{n}",
                     f"BM_RoundTrip_QuickLZ/{corpus}/{n}", 0.6, True))
for corpus in ("packets", "mixed", "text"):
    rows.append((f"QuickLZ compress, {corpus} 64 KiB", f"BM_Compress_LZ4/{corpus}/65536",
                 f"BM_Compress_QuickLZ/{corpus}/65536", 0.9, True))
for n in ("512", "16384"):
    rows.append((f"RC6 bulk AVX2, {n} B", f"BM_Cipher_AES128ECB/{n}", f"BM_Cipher_RC6_Avx2/{n}", 0.25, True))
    rows.append((f"RC6 bulk AVX-512, {n} B", f"BM_Cipher_AES128ECB/{n}", f"BM_Cipher_RC6_Avx512/{n}", 0.4, True))
rows.append(("binary decode", "BM_Decode_Binary_TMemoryBuffer", "BM_Decode_Binary_Ours", 1.1, True))
rows.append(("binary encode", "BM_Encode_Binary_TMemoryBuffer", "BM_Encode_Binary_Ours", 1.5, True))
rows.append(("Lua::CallNoRet, 3 args (time ÷ raw)", "CallNoRet3_RawPcallSameWork", "CallNoRet3_Host", 1.1, False))
rows.append(("Lua::CallNoRet, 3 plain numbers (time ÷ raw)", "CallNoRet3_RawPcallSameWork", "CallNoRet3_HostTyped", 1.1,
             False))
print("| measure | goal | this run | met | spread of the other runs |")
print("|---|---|---|---|---|")
for label, ref, sub, goal, higher in rows:
    rs = []
    for m, _ in data:
        if ref in m and sub in m:
            rs.append(m[ref] / m[sub] if higher else m[sub] / m[ref])
    if not rs:
        print(f"| {label} | | not measured on this machine | | |")
        continue
    met = lambda r: r >= goal if higher else r <= goal
    ok = sum(1 for r in rs if met(r))
    g = ("≥ " if higher else "≤ ") + f"{goal}×"
    verdict = ("yes" if met(rs[0]) else "no") + f", {ok} of {len(rs)} runs"
    rest = rs[1:]
    spread = f"{min(rest):.2f}–{max(rest):.2f}×" if rest else "—"
    print(f"| {label} | {g} | {rs[0]:.2f}× | {verdict} | {spread} |")
PY
