#!/usr/bin/env bash
# Checks the set-up scripts' own behaviour: every README command answers --help without installing
# or building anything, and setup.sh, missing packages as a user without root or sudo, says what to
# do and fails before touching anything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "test-setup: $*" >&2; exit 1; }

for s in setup.sh demo.sh test.sh; do
  out="$("$here/scripts/$s" --help)" || fail "$s --help exited $?"
  grep -q '^Usage: scripts/'"$s" <<<"$out" || fail "$s --help printed no usage"
done

# A user with no root and no sudo, on a machine missing a package: stand-ins for id and dpkg-query
# (every package missing), and a PATH without sudo.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho 1000\n' > "$work/bin/id"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/dpkg-query"
for t in grep mkdir nproc dirname; do ln -s "$(command -v "$t")" "$work/bin/$t"; done
chmod +x "$work/bin/id" "$work/bin/dpkg-query"
set +e
out="$(PATH="$work/bin" /bin/bash "$here/scripts/setup.sh" --packages-only 2>&1)"
code=$?
set -e
[ "$code" -ne 0 ] || fail "setup.sh without root or sudo exited 0"
grep -q 'run as root, or install sudo' <<<"$out" || fail "setup.sh without root or sudo said: $out"
echo "test-setup: --help of the three commands, and setup.sh without root or sudo: ok"
