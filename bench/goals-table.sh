#!/usr/bin/env bash
# Every row of docs/performance.md's goals table from whole runs of the benchmark programs behind
# them, run in turn RUNS times: one-threaded programs pinned to one CPU (CPU time, so time the CPU
# spent on other work is left out), the link and start-up programs, which run several threads or
# processes, pinned to four (real time). Each program gives medians of its repetitions; a row shows
# the first run's figure, whether the goal held in it and in how many runs, and the spread of the
# other runs. The RC6 rows come from the same runs: the benchmark measures each vector width the CPU
# has (VANTOR_RC6_KERNEL caps only the client's pick).
# Usage: bench/goals-table.sh BUILD_DIR [RUNS=5] [CPU=12] [CPUS=8-11]
set -euo pipefail
build="${1:?usage: goals-table.sh BUILD_DIR [RUNS] [CPU] [CPUS]}"
runs="${2:-5}"
cpu="${3:-12}"
cpus="${4:-8-11}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$build/goals-table"
# program | CPUs | its own options
progs=(
  "net_codec_bench|$cpu|--benchmark_min_time=0.2 --benchmark_repetitions=5"
  "lua_bench|$cpu|--benchmark_min_time=0.2 --benchmark_repetitions=5"
  "framework_data_bench|$cpu|--benchmark_filter=Frame --benchmark_min_time=0.2 --benchmark_repetitions=5"
  "gameapp_bench|$cpu|--benchmark_min_time=0.2 --benchmark_repetitions=5"
  "world_scale_bench|$cpu|--benchmark_min_time=0.2 --benchmark_repetitions=3"
  "net_link_bench|$cpus|--benchmark_filter=LinkEcho/|RawAsio --benchmark_min_time=0.2 --benchmark_repetitions=5"
  "startup_bench|$cpus|--benchmark_min_time=0.5 --benchmark_repetitions=5"
)
names=()
for p in "${progs[@]}"; do
  name="${p%%|*}"
  names+=("$name")
  [ -x "$build/bench/bench_$name" ] || { echo "goals-table: $build/bench/bench_$name is not built" >&2; exit 1; }
done
mkdir -p "$out"
for i in $(seq 1 "$runs"); do
  for p in "${progs[@]}"; do
    IFS='|' read -r name where opts <<<"$p"
    # The filter may hold a '|': split the options on spaces only.
    read -r -a args <<<"$opts"
    if ! (cd "$here" && VANTOR_SOURCE_DIR="$here" taskset -c "$where" "$build/bench/bench_$name" "${args[@]}" \
      --benchmark_report_aggregates_only=true --benchmark_out_format=json \
      --benchmark_out="$out/$name.$i.json" >"$out/$name.$i.log" 2>&1); then
      echo "goals-table: bench_$name failed (log: $out/$name.$i.log)" >&2
      tail -n 15 "$out/$name.$i.log" >&2
      exit 1
    fi
  done
  echo "goals-table: run $i of $runs done (load $(cut -d' ' -f1-3 /proc/loadavg))" >&2
done
python3 - "$out" "$runs" "${names[@]}" <<'PY'
import json, sys
out, runs, progs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
def medians(i):
    m, ctx = {}, {}
    for prog in progs:
        d = json.load(open(f"{out}/{prog}.{i}.json"))
        for b in d["benchmarks"]:
            if b.get("aggregate_name") == "median":
                m[b["run_name"]] = b
        if prog == progs[0]: ctx = d["context"]
    return m, ctx
data = [medians(i) for i in range(1, runs + 1)]
ctx = data[0][1]
print(f"machine: {ctx.get('num_cpus')} x {ctx.get('mhz_per_cpu')} MHz, load {', '.join('%.1f' % x for x in ctx.get('load_avg', []))} "
      f"at the first run; RC6 client pick {ctx.get('rc6_client_kernel')}, AVX-512 {ctx.get('rc6_avx512', 'present')}")
def cpu(name): return lambda m: m[name]["cpu_time"]
def real(name): return lambda m: m[name]["real_time"]
def counter(name, key): return lambda m: m[name][key]
def over(a, b): return lambda m: a(m) / b(m)
# (label, figure from a run's medians, goal, higher is better, unit)
rows = []
def ratio(label, ref, sub, goal, higher=True):  # reference time ÷ subject time, or subject ÷ reference
    rows.append((label, over(ref, sub) if higher else over(sub, ref), goal, higher, "×"))
for corpus in ("packets", "mixed", "text"):
    for n in ("1024", "65536"):
        ratio(f"QuickLZ level-1 round trip (compress + decompress) vs LZ4 default, {corpus} {int(n)//1024} KiB", cpu(f"BM_RoundTrip_LZ4/{corpus}/{n}"),
              cpu(f"BM_RoundTrip_QuickLZ/{corpus}/{n}"), 0.6)
for corpus in ("packets", "mixed", "text"):
    ratio(f"QuickLZ level-1 compress vs LZ4 default, {corpus} 64 KiB", cpu(f"BM_Compress_LZ4/{corpus}/65536"),
          cpu(f"BM_Compress_QuickLZ/{corpus}/65536"), 0.9)
for n in ("512", "16384"):
    ratio(f"RC6 bulk, AVX2 kernel, vs OpenSSL AES-128-ECB (AES-NI), {n} B", cpu(f"BM_Cipher_AES128ECB/{n}"), cpu(f"BM_Cipher_RC6_Avx2/{n}"), 0.25)
    ratio(f"RC6 bulk, AVX-512 kernel, vs OpenSSL AES-128-ECB (AES-NI), {n} B", cpu(f"BM_Cipher_AES128ECB/{n}"), cpu(f"BM_Cipher_RC6_Avx512/{n}"), 0.4)
ratio("binary message decode vs libthrift through `TProtocol&`", cpu("BM_Decode_Binary_TMemoryBuffer"), cpu("BM_Decode_Binary_Ours"), 1.1)
ratio("binary message encode vs libthrift through `TProtocol&`", cpu("BM_Encode_Binary_TMemoryBuffer"), cpu("BM_Encode_Binary_Ours"), 1.5)
ratio("`Lua::CallNoRet`, 3 `Variant` args, time ÷ the raw Lua C API doing the same work", cpu("CallNoRet3_RawPcallSameWork"), cpu("CallNoRet3_Host"), 1.1, False)
ratio("`Lua::CallNoRet`, 3 plain numbers (typed form), time ÷ the raw Lua C API", cpu("CallNoRet3_RawPcallSameWork"), cpu("CallNoRet3_HostTyped"),
      1.1, False)
for sched, bm in (("sparse", "Frame"), ("game-like", "GameFrame")):
    ratio(f"timer wheel per 16 ms frame vs `std::priority_queue`, {sched}, 10^5 timers", cpu(f"BM_Heap_{bm}/100000"), cpu(f"BM_Wheel_{bm}/100000"), 3.0)
    ratio(f"timer wheel per 16 ms frame vs `std::priority_queue`, {sched}, 10^3 timers (never slower)", cpu(f"BM_Heap_{bm}/1000"), cpu(f"BM_Wheel_{bm}/1000"), 1.0)
ratio("client link vs a bare Asio echo, 64 B messages", real("BM_RawAsioEcho/64/real_time"), real("BM_LinkEcho/64/real_time"), 0.3)
for n in ("64", "4096"):
    ratio(f"client link vs the same codec work around a raw Asio echo, {n} B", real(f"BM_RawAsioEchoWithCodec/{n}/real_time"),
          real(f"BM_LinkEcho/{n}/real_time"), 0.8)
ratio("world at scale, 1,000 objects, time ÷ the same steps over plain arrays", cpu("BM_PlainArraysFrame/1000"),
      cpu("BM_WorldScaleFrame/1000"), 3.0, False)
rows.append(("world at scale, 10,000 ÷ 1,000 objects (linear: 10×; ≤ 12× taken as linear)",
             over(cpu("BM_WorldScaleFrame/10000"), cpu("BM_WorldScaleFrame/1000")), 12.0, False, "×"))
rows.append(("world at scale, allocations per steady frame at 1,000", counter("BM_WorldScaleFrame/1000", "allocs/frame"),
             0.0, False, ""))
ratio("idle frame of the booted client, time ÷ an empty engine frame", cpu("BM_EmptyPlayerFrame"), cpu("BM_IdleFrameOfTheBootedClient"),
      2.0, False)
rows.append(("idle booted frame, allocations per frame", counter("BM_IdleFrameOfTheBootedClient", "allocs_per_frame"),
             0.0, False, ""))
rows.append(("first frame after exec (`vantor run --frames 1`, packed demo content), time ÷ `luajit -e \"\"`", counter("BM_FirstFrameAfterExec/manual_time", "ratio"),
             3.0, False, "×"))
rows.append(("peak RSS at idle (300 frames; bare LuaJIT ≈ 2 MB)", counter("BM_IdleFrames300/manual_time", "rss_MB"), 10.0, False, " MB"))
print("| measure | goal | this run | met | spread of the other runs |")
print("|---|---|---|---|---|")
for label, fig, goal, higher, unit in rows:
    rs = []
    for m, _ in data:
        try:
            rs.append(fig(m))
        except (KeyError, ZeroDivisionError):
            pass
    if not rs:
        print(f"| {label} | | not measured on this machine | | |")
        continue
    met = lambda r: r >= goal if higher else r <= goal
    ok = sum(1 for r in rs if met(r))
    g = ("≥ " if higher else "≤ ") + f"{goal:g}{unit}"
    verdict = ("yes" if met(rs[0]) else "no") + f", {ok} of {len(rs)} runs"
    rest = rs[1:]
    spread = f"{min(rest):.2f}–{max(rest):.2f}{unit}" if rest else "—"
    print(f"| {label} | {g} | {rs[0]:.2f}{unit} | {verdict} | {spread} |")
PY
