#!/usr/bin/env bash
# The deps check itself. Layers: it passes on this tree and fails, naming the include, on copies of
# the sources with one wrong-way include (or one stale allowance) each. Packages: it passes on the
# set-up's list, and fails, naming the packages, on a copy of the set-up with packages taken out of
# the list. Usage: scripts/test-check-deps.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: test-check-deps.sh BUILD_DIR}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Each case: a file to change, the line appended to it, and the fault the check must name.
layer_cases=(
  'src/framework/log/Log.cpp|#include "app/loop/GameApp.h"|src/framework/log/Log.cpp includes app/loop/GameApp.h: app comes after framework'
  'src/engine/core/Object.h|#include "framework/log/Log.h"|src/engine/core/Object.h includes framework/log/Log.h: framework comes after engine'
  'src/engine/math/Vector3.h|#include "engine/scene/GameObject.h"|engine/scene comes after engine/math in VANTOR_ENGINE_FOLDERS'
  'src/engine/scene/Scene.h|#include "engine/EngineTypes.h"|the engine'"'"'s top-level headers come after every folder'
  'src/framework/log/Log.cpp|#include "framework/boot/Launcher.h"|framework/boot comes after framework/log in VANTOR_FRAMEWORK_AREAS'
  'src/render/RenderModuleTypes.h|#include "net/NetManager.h"|render does not list net in its MODULES'
  'src/render/CMakeLists.txt|vantor_module(render MODULES engine assets world)|links world, which does not come before render'
  'src/render/CMakeLists.txt|vantor_module(render MODULES engine framework net assets app variables)|links net but nothing in src/render includes it'
  'scripts/layers-allow.txt|src/assets/AssetBatcher.cpp app/|no include of app/ in src/assets/AssetBatcher.cpp is left'
)
"$here/scripts/check-deps.sh"
for c in "${layer_cases[@]}"; do
  IFS='|' read -r file line fault <<< "$c"
  rm -rf "$work/tree" && mkdir -p "$work/tree/scripts"
  cp -r "$here/src" "$work/tree/src"
  [ -f "$here/scripts/layers-allow.txt" ] && cp "$here/scripts/layers-allow.txt" "$work/tree/scripts/"
  case "$file" in
    */CMakeLists.txt) printf '%s\n' "$line" > "$work/tree/$file" ;;  # the module's one call, replaced
    *) printf '\n%s\n' "$line" >> "$work/tree/$file" ;;
  esac
  if "$here/scripts/check-deps.sh" --root "$work/tree" > "$work/out" 2>&1; then
    echo "test-check-deps: FAILED: the layer check passed with '$line' in $file" >&2
    exit 1
  fi
  if ! grep -qF -- "$fault" "$work/out"; then
    cat "$work/out"
    echo "test-check-deps: FAILED: no line saying '$fault'" >&2
    exit 1
  fi
done
rm -rf "$work/tree"
echo "test-check-deps: ${#layer_cases[@]} wrong-way includes and links fail the layer check, each named"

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
