#!/usr/bin/env bash
# The main job: installs what it needs, builds Vantor and runs the client on the demo content.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scripts/setup.sh build/release -DCMAKE_BUILD_TYPE=Release -DVANTOR_TESTS=OFF
exec build/release/src/main/vantor run --content content/demo --frames 120 "$@"
