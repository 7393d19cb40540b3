#!/usr/bin/env bash
# Runs the commands of docs/getting-started.md in an empty folder and compares what each block
# prints with the output the page shows. The page is the script: every ```sh block runs, in page
# order, in one shell (so `cd`, variables and background jobs carry over), and the ```text block
# right after it is its expected output (stdout and stderr together; no block: no output).
# Ports, times and frame counts are normalised on both sides. The page shows a Release build's
# output (a Debug build's log has one line more: it opens the debug tools).
#   scripts/test-getting-started.sh            the tools of build/demo (scripts/demo.sh)
#   VANTOR_DEMO_TREE=build/release scripts/test-getting-started.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="${VANTOR_DEMO_TREE:-build/demo}"
case "$tree" in /*) ;; *) tree="$here/$tree" ;; esac
page="$here/docs/getting-started.md"
for tool in vantor vantor-pack vantor-devserver; do
  if [ ! -x "$tree/src/main/$tool" ]; then
    echo "test-getting-started: no $tree/src/main/$tool: build the tree first (scripts/demo.sh)" >&2
    exit 2
  fi
done

work="$(mktemp -d)"
cleanup() {
  # The page stops its server; one left running by a failed block goes here.
  [ -f "$work/server.pid" ] && kill "$(cat "$work/server.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/blocks" "$work/run"

# Split the page: blocks/N.sh (commands) and blocks/N.want (their output).
# Other fenced blocks are left alone; a ```text block counts only as the first after a ```sh one.
awk -v dir="$work/blocks" '
  infence && /^```/ { if (out != "") close(out); infence = 0; out = ""; next }
  infence           { if (out != "") print > out; next }
  /^```sh$/         { n++; out = dir "/" n ".sh"; printf "" > out; infence = 1; next }
  /^```text$/       { infence = 1; out = ""
                      if (n && !wanted[n]) { out = dir "/" n ".want"; printf "" > out; wanted[n] = 1 }
                      next }
  /^```/            { infence = 1; out = ""; next }
' "$page"
blocks=$(ls "$work/blocks" | grep -c '\.sh$' || true)
[ "$blocks" -gt 0 ] || { echo "test-getting-started: no command blocks in $page" >&2; exit 1; }

# One shell for all blocks, each block's output in blocks/N.got.
{
  echo "export PATH=\"$tree/src/main:\$PATH\" NO_COLOR=1"
  echo "cd \"$work/run\""
  for i in $(seq 1 "$blocks"); do
    echo "{ . \"$work/blocks/$i.sh\"; } > \"$work/blocks/$i.got\" 2>&1"
    # The server's pid, for the clean-up when a later block fails.
    echo "[ -n \"\${server:-}\" ] && echo \"\$server\" > \"$work/server.pid\""
  done
} > "$work/driver.sh"
timeout 300 bash --noprofile --norc "$work/driver.sh" || true

normalise() {
  sed -E -e 's/127\.0\.0\.1:[0-9]+/127.0.0.1:PORT/g' \
         -e 's/ran [0-9]+ frames in [0-9.]+ s/ran N frames in T s/' \
         -e "s#$work/run/##g" "$1"
}
failed=0
for i in $(seq 1 "$blocks"); do
  want="$work/blocks/$i.want"
  [ -f "$want" ] || : > "$want"
  if ! diff -u --label "docs/getting-started.md (block $i)" --label "what it printed" \
      <(normalise "$want") <(normalise "$work/blocks/$i.got" 2>/dev/null || true); then
    echo "  commands of block $i:" >&2
    sed 's/^/    /' "$work/blocks/$i.sh" >&2
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  [ -f "$work/run/client.log" ] && { echo "--- client.log" >&2; cat "$work/run/client.log" >&2; }
  echo "test-getting-started: the page and its commands disagree" >&2
  exit 1
fi
echo "test-getting-started: the $blocks command blocks of docs/getting-started.md print what the page shows"
