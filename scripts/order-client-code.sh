#!/usr/bin/env bash
# Writes cmake/client-code-order.txt: the functions of `vantor` that a booted idle run executes
# (start-up, 300 idle frames on the demo's content packed as vantor-pack packs it, shut-down, and
# `--version`), for optimised links to put together. Run it on a Release tree when start-up or the
# frame changes a lot; a stale list costs only memory, never correctness. Needs valgrind.
# Usage: scripts/order-client-code.sh BUILD_DIR
set -euo pipefail
build="${1:?usage: order-client-code.sh BUILD_DIR (a Release tree with vantor and vantor-pack built)}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
vantor="$build/src/main/vantor"
pack="$build/src/main/vantor-pack"
for f in "$vantor" "$pack"; do
  [ -x "$f" ] || { echo "order-client-code: $f is not built" >&2; exit 1; }
done
command -v valgrind >/dev/null || { echo "order-client-code: valgrind is not installed" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$here/content/demo" "$work/content"
cp "$here/src/engine/script/lua/VantorBase.lua" "$work/content/Lua/VantorBase.lua"
cat >"$work/content/Lua/Main.lua" <<'LUA'
local util = require("Include.util")
local greeting = require("Game.greeting")
DemoMain = { message = util.join(greeting.words, " ") }
local ticks = 0
WorldInterface = { OnUpdate = function() ticks = ticks + 1 end, OnPlayerAiUpdate = function() end }
GameApp.EnterGame()
LUA
"$pack" "$work/content" "$work/streaming" >"$work/pack.log" 2>&1 || { tail -n 20 "$work/pack.log" >&2; exit 1; }
echo "order-client-code: tracing a 300-frame run (a few seconds)"
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/run.cg" "$vantor" run \
  --content "$work/content" --scene Game --streaming "$work/streaming" --persistent "$work/persistent" \
  --frames 300 --fps 1000 >"$work/run.log" 2>&1 || { tail -n 20 "$work/run.log" >&2; exit 1; }
valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/version.cg" "$vantor" --version \
  >"$work/version.log" 2>&1 || { tail -n 20 "$work/version.log" >&2; exit 1; }
nm --defined-only "$vantor" | awk '$2 ~ /^[tTwW]$/ {print $3}' >"$work/text.txt"
# Every function name the traces saw, in the order they first appear, kept when it is code of the
# executable (the traces also see the libraries').
sed -n 's/^c\{0,1\}fn=([0-9]*) \(.*\)$/\1/p' "$work/run.cg" "$work/version.cg" |
  awk 'NR == FNR {text[$0] = 1; next} ($0 in text) && !seen[$0]++' "$work/text.txt" - \
  >"$here/cmake/client-code-order.txt"
echo "order-client-code: $(wc -l <"$here/cmake/client-code-order.txt") functions in cmake/client-code-order.txt"
