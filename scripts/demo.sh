#!/usr/bin/env bash
# The main job: installs what it needs, builds Vantor, packs the demo content, starts the dev game
# server on a free loopback port and runs the client against it. Exits with the client's status.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiled objects are shared between clones and trees (paths below the clone hashed relative).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cd "$here"
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  cat <<'EOT'
Usage: scripts/demo.sh [vantor run options...]

Installs what the client needs (Debian packages; as root or through sudo), builds vantor,
vantor-pack and vantor-devserver in Release, packs content/demo, starts the dev game server on a
free loopback port and runs the client against it for a short session. Exits 0 when the client
booted, logged in, entered the game, ticked and shut down in order. Further options go to
`vantor run` (see `vantor run --help`).

Environment: VANTOR_JOBS (build jobs, default: the number of cores); VANTOR_DEMO_TREE (the build
tree, default build/demo; an existing configured tree is built as it is configured).
Logs: <tree>/demo/{pack,server,client}.log and the set-up's logs in the tree.
EOT
  exit 0
fi
# Only what the client, the packer and the dev server need: no tests, no benchmarks.
tree="${VANTOR_DEMO_TREE:-build/demo}"
targets=(--target vantor --target vantor-pack --target vantor-devserver)
if [ -f "$tree/CMakeCache.txt" ]; then
  scripts/setup.sh "${targets[@]}" "$tree"
else
  scripts/setup.sh "${targets[@]}" "$tree" -DCMAKE_BUILD_TYPE=Release -DVANTOR_TESTS=OFF -DVANTOR_BENCH=OFF
fi
bin="$tree/src/main"
work="$tree/demo"
rm -rf "$work"
mkdir -p "$work"

# The packed scripts carry the binding layer's base script next to the game's.
cp -r content/demo "$work/content"
cp src/engine/script/lua/VantorBase.lua "$work/content/Lua/"
echo "demo: packing content/demo"
if ! "$bin/vantor-pack" "$work/content" "$work/streaming" --version 1.0.0.0 > "$work/pack.log" 2>&1; then
  tail -n 20 "$work/pack.log" >&2
  echo "demo: packing failed (full log: $work/pack.log)" >&2
  exit 1
fi
echo "demo: packed content/demo into $work/streaming"

"$bin/vantor-devserver" --listen 127.0.0.1:0 > "$work/server.out" 2> "$work/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 1 100); do
    port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")"
    [ -n "$port" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "demo: the dev server did not start (see $work/server.log)" >&2
    exit 1
fi
echo "demo: dev server listening on 127.0.0.1:$port; running the client"

set +e
"$bin/vantor" run --content content/demo --scene Game --streaming "$work/streaming" \
    --persistent "$work/persistent" --seconds 30 \
    --arg ServerAddress=127.0.0.1:"$port" --arg DemoSeconds=3 --input scripts/demo-input.txt "$@" 2>&1 |
    tee "$work/client.log"
status=${PIPESTATUS[0]}
set -e

if [ "$status" -eq 0 ] && ! grep -q '^demo: summary: .* -> ok$' "$work/client.log"; then
    echo "demo: the client stopped without the session's summary" >&2
    status=1
fi
if [ "$status" -eq 0 ]; then
    echo "demo: ok: the client booted, logged in through the dev server, entered the game, ticked and shut down"
else
    echo "demo: FAILED with status $status (logs in $work)" >&2
fi
exit "$status"
