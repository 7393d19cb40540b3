#!/usr/bin/env bash
# The deps check itself: it passes on the set-up's list, and fails, naming the packages, on a copy
# of the set-up with packages taken out of the list. Usage: scripts/test-check-deps.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: test-check-deps.sh BUILD_DIR}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$here/scripts/check-deps.sh" "$build"

# libthrift's headers need Boost's; nothing else brings the JSON headers.
sed -E 's/(^|[[:space:]])(libboost-dev|nlohmann-json3-dev)([[:space:]]|$)/\1\3/g' "$here/scripts/setup.sh" > "$work/setup.sh"
if grep -qE '(^|[[:space:]])(libboost-dev|nlohmann-json3-dev)([[:space:]]|$)' "$work/setup.sh"; then
  echo "test-check-deps: could not trim the list" >&2
  exit 1
fi
if "$here/scripts/check-deps.sh" --setup "$work/setup.sh" "$build" > "$work/out" 2>&1; then
  cat "$work/out"
  echo "test-check-deps: FAILED: the check passed with libboost-dev and nlohmann-json3-dev left out" >&2
  exit 1
fi
for named in 'libboost[0-9.]*-dev is neither' 'nlohmann-json3-dev is neither'; do
  if ! grep -q "$named" "$work/out"; then
    cat "$work/out"
    echo "test-check-deps: FAILED: no line matching '$named'" >&2
    exit 1
  fi
done
echo "test-check-deps: a trimmed list fails naming the packages left out"
