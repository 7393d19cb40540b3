#!/usr/bin/env bash
# Extra CI steps after the main suite.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/fuzz-smoke.sh 5
