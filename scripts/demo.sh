#!/usr/bin/env bash
# The main job: installs what it needs, builds Vantor, packs the demo content, starts the dev game
# server on a free loopback port and runs the client against it. Exits with the client's status.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiled objects are shared between clones and trees (paths below the clone hashed relative).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cd "$here"
# The Release tree CI tests too (scripts/test-extra.sh): one configuration for both.
scripts/setup.sh build/release -DCMAKE_BUILD_TYPE=Release -DVANTOR_TESTS=ON
bin=build/release/src/main
work=build/release/demo
rm -rf "$work"
mkdir -p "$work"

# The packed scripts carry the binding layer's base script next to the game's.
cp -r content/demo "$work/content"
cp src/engine/script/lua/VantorBase.lua "$work/content/Lua/"
"$bin/vantor-pack" "$work/content" "$work/streaming" --version 1.0.0.0 2> "$work/pack.log"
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
echo "demo: dev server listening on 127.0.0.1:$port"

set +e
"$bin/vantor" run --content content/demo --scene Game --streaming "$work/streaming" \
    --persistent "$work/persistent" --seconds 30 \
    --arg ServerAddress=127.0.0.1:"$port" --arg DemoSeconds=3 "$@" 2>&1 | tee "$work/client.log"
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
