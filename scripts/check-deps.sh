#!/usr/bin/env bash
# Two checks of what the build depends on.
# 1. Layers (source only): every include of another module's header points down the order of
#    src/CMakeLists.txt (VANTOR_LAYERS) and names a module the includer's vantor_module(... MODULES
#    ...) links, every linked module is included, and inside the engine and the framework every
#    include points to the file's own folder or one before it in the module's own order
#    (VANTOR_ENGINE_FOLDERS in src/engine/CMakeLists.txt, VANTOR_FRAMEWORK_AREAS in
#    src/framework/CMakeLists.txt).
#    scripts/layers-allow.txt lists the few includes allowed to point up for now.
# 2. Packages (with BUILD_DIRs): a fresh machine with only what scripts/setup.sh installs can build
#    and run Vantor: every system header the build read (the compiler's dependency files, through
#    ninja) and every shared library the built programs load (ldd) must come from a Debian package
#    that is in the set-up's package list or pulled in by it (apt-cache depends --recurse). Fails
#    naming each package (and one file of it) that is not.
# Usage: scripts/check-deps.sh [--root DIR] [--setup FILE] [BUILD_DIR...]
#   --root: the source tree whose layers are checked (default: this one).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
setup="$here/scripts/setup.sh"
root="$here"
while (($#)); do
  case "$1" in
    --setup) setup="$2"; shift 2 ;;
    --root) root="$(cd "$2" && pwd)"; shift 2 ;;
    *) break ;;
  esac
done

python3 - "$root" <<'EOF'
import os, re, sys
root = sys.argv[1]
src = os.path.join(root, "src")
faults = []

def cmake_list(path, name):
    m = re.search(r"set\(\s*" + name + r"\s+([^)]*)\)", open(path).read())
    if not m:
        sys.exit(f"check-deps: no set({name} ...) in {os.path.relpath(path, root)}")
    return m.group(1).split()

order = cmake_list(os.path.join(src, "CMakeLists.txt"), "VANTOR_LAYERS") + ["main"]
# The modules whose folders are ordered too: the list's name in the module's CMakeLists.txt, and
# what its folders are called.
inner = {"engine": ("VANTOR_ENGINE_FOLDERS", "folder"), "framework": ("VANTOR_FRAMEWORK_AREAS", "area")}
inner_order = {m: cmake_list(os.path.join(src, m, "CMakeLists.txt"), var) for m, (var, _) in inner.items()}
modules = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
for m in modules:
    if m not in order:
        faults.append(f"src/{m} is not in VANTOR_LAYERS (src/CMakeLists.txt)")

# MODULES of each vantor_module(...) call.
declared = {}
for m in modules:
    cm = os.path.join(src, m, "CMakeLists.txt")
    call = re.search(r"vantor_module\(\s*(\w+)([^)]*)\)", open(cm).read()) if os.path.exists(cm) else None
    if call:
        words = call.group(2).split()
        deps = words[words.index("MODULES") + 1:] if "MODULES" in words else []
        for i, w in enumerate(deps):
            if w in ("PUBLIC", "PRIVATE"):
                deps = deps[:i]
                break
        declared[m] = deps

allow = []  # [from, prefix, line, used]
allow_file = os.path.join(root, "scripts", "layers-allow.txt")
if os.path.exists(allow_file):
    for n, line in enumerate(open(allow_file), 1):
        words = line.split("#", 1)[0].split()
        if words:
            allow.append([words[0], words[1], n, False])

def allowed(rel, target):
    hit = False
    for a in allow:
        if (rel == a[0] or rel.startswith(a[0].rstrip("/") + "/")) and target.startswith(a[1]):
            a[3] = hit = True
    return hit

def rank(seq, x):
    return seq.index(x) if x in seq else None

include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
used = {m: set() for m in modules}
for m in modules:
    for dirpath, _, files in os.walk(os.path.join(src, m)):
        for f in sorted(files):
            if not f.endswith((".h", ".hpp", ".cpp", ".inl")):
                continue
            path = os.path.join(dirpath, f)
            rel = os.path.relpath(path, root)
            parts = os.path.relpath(path, src).split(os.sep)
            for line in open(path, errors="replace"):
                inc = include.match(line)
                if not inc or "/" not in inc.group(1):
                    continue
                target = inc.group(1)
                to = target.split("/")[0]
                if to not in modules:
                    continue
                if to != m:
                    used[m].add(to)
                if m == "main" or (to == m and m not in inner):
                    continue
                if to != m:
                    if rank(order, to) > rank(order, m):
                        if not allowed(rel, target):
                            faults.append(f"{rel} includes {target}: {to} comes after {m} in VANTOR_LAYERS")
                    elif to not in declared.get(m, []):
                        faults.append(f"{rel} includes {target}: {m} does not list {to} in its MODULES (src/{m}/CMakeLists.txt)")
                    continue
                # Inside an ordered module: folder order; its top-level files come last.
                var, kind = inner[m]
                folders = inner_order[m]
                mine = parts[1] if len(parts) > 2 else None
                theirs = target.split("/")[1] if target.count("/") > 1 else None
                if mine is None or mine == theirs:
                    continue
                for folder in (mine, theirs):
                    if folder is not None and folder not in folders:
                        faults.append(f"{rel} includes {target}: {m}/{folder} is not in {var}")
                if theirs is None:
                    faults.append(f"{rel} includes {target}: the {m}'s top-level headers come after every {kind}")
                elif mine in folders and theirs in folders and folders.index(theirs) > folders.index(mine):
                    if not allowed(rel, target):
                        faults.append(f"{rel} includes {target}: {m}/{theirs} comes after {m}/{mine} in {var}")

for m, deps in declared.items():
    for d in deps:
        if d not in order or rank(order, d) >= rank(order, m):
            if not any(a[3] and a[0].startswith(f"src/{m}/") and a[1].startswith(d + "/") for a in allow):
                faults.append(f"src/{m}/CMakeLists.txt links {d}, which does not come before {m} in VANTOR_LAYERS")
        elif d not in used[m]:
            faults.append(f"src/{m}/CMakeLists.txt links {d} but nothing in src/{m} includes it")
for a in allow:
    if not a[3]:
        faults.append(f"scripts/layers-allow.txt:{a[2]}: no include of {a[1]} in {a[0]} is left; drop the entry")

for f in faults:
    print("check-deps: " + f, file=sys.stderr)
if faults:
    sys.exit(1)
print(f"check-deps: includes follow the order {' < '.join(o for o in order if o in modules)}"
      + "".join(f", {m} {inner[m][1]}s "
                + " < ".join(f for f in inner_order[m] if os.path.isdir(os.path.join(src, m, f)))
                for m in inner)
      + (f"; {len(allow)} allowed up-pointing includes" if allow else ""))
EOF
(($#)) || exit 0

# The set-up's list: the words between "packages=(" and the closing ")".
mapfile -t listed < <(sed -n '/^packages=(/,/)/p' "$setup" | sed 's/packages=(//; s/)//; s/#.*//' | tr ' ' '\n' | sed '/^$/d')
((${#listed[@]})) || { echo "check-deps: no packages=(...) list in $setup" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Everything the list installs: the packages and what they depend on, recursively. A virtual
# package in the closure stands for whichever installed package provides it.
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances "${listed[@]}" 2>/dev/null > "$work/closure" || true
if ! grep -q 'Depends:' "$work/closure"; then
  echo "check-deps: apt knows none of the listed packages' dependencies (run apt-get update)" >&2
  exit 2
fi
sed -n 's/^ *|\{0,1\}\(Pre\)\{0,1\}Depends: //p; s/^\([^ ].*\)$/\1/p' "$work/closure" | tr -d '<>' \
  | sed 's/:.*//; s/ *$//' > "$work/allowed"
printf '%s\n' "${listed[@]}" | sed 's/:.*//' >> "$work/allowed"
sed -n 's/^ *|\{0,1\}\(Pre\)\{0,1\}Depends: <\(.*\)>$/\2/p' "$work/closure" | sed 's/:.*//' | sort -u > "$work/virtual"
dpkg-query -W -f='${Package}\t${Provides}\n' 2>/dev/null > "$work/provides"
while read -r v; do
  awk -F'\t' -v v="$v" '{ n = split($2, p, /, */); for (i = 1; i <= n; i++) { sub(/ .*/, "", p[i]); if (p[i] == v) print $1 } }' "$work/provides"
done < "$work/virtual" >> "$work/allowed"
sort -u -o "$work/allowed" "$work/allowed"

# Files from outside the source and build trees.
for build in "$@"; do
  build="$(cd "$build" && pwd)"
  ninja -C "$build" -t deps 2>/dev/null | sed -n 's/^    \(\/.*\)$/\1/p' | grep -v -e "^$here/" -e "^$build/" || true
  while IFS= read -r exe; do
    # A static program (the start-up benchmark's probe) loads nothing: ldd says so and fails.
    { ldd "$exe" 2>/dev/null || true; } | sed -n 's/.*=> \(\/[^ ]*\).*/\1/p; s/^\t\(\/[^ ]*\) (.*/\1/p'
  done < <(find "$build" -type f -perm -u+x \( -path '*/src/*' -o -path '*/tests/*' -o -path '*/fuzz/*' -o -path '*/bench/*' \) \
             ! -name '*.so*' ! -name '*.sh' ! -path '*/CMakeFiles/*' 2>/dev/null)
done | sort -u > "$work/files"

# The owning package of each file, asked in one batch (then again under the merged /usr or
# resolved names for what was not found); a file no package owns is as much a fault.
owners_of() {  # paths on stdin -> "package path" for each owned one
  xargs -r -d '\n' dpkg-query -S 2>/dev/null | grep -v '^diversion' | sed -n 's/^\([^:,]*\)[^:]*\(:[a-z0-9]*\)\{0,1\}: \(\/.*\)$/\1 \3/p' || true
}
owners_of < "$work/files" | sort -u -k2,2 > "$work/owners"
cut -d' ' -f2- "$work/owners" | sort -u > "$work/owned"
comm -23 "$work/files" "$work/owned" > "$work/rest"
: > "$work/unowned"
while IFS= read -r f; do
  found=""
  for cand in "$(readlink -f "$f")" "${f/#\/usr\/lib\//\/lib\/}" "${f/#\/lib\//\/usr\/lib\/}"; do
    [ "$cand" = "$f" ] && continue
    found="$(printf '%s\n' "$cand" | owners_of | head -n 1 | cut -d' ' -f1)"
    [ -n "$found" ] && break
  done
  if [ -n "$found" ]; then echo "$found $f" >> "$work/owners"; else echo "$f" >> "$work/unowned"; fi
done < "$work/rest"

status=0
while read -r pkg file; do
  if ! grep -qx "$pkg" "$work/allowed"; then
    echo "check-deps: $pkg is neither in $(basename "$setup")'s packages nor pulled in by them (needed for $file)" >&2
    status=1
  fi
done < <(sort -u -k1,1 "$work/owners")
while read -r f; do
  echo "check-deps: $f comes from no Debian package" >&2
  status=1
done < "$work/unowned"
((status == 0)) && echo "check-deps: $(wc -l < "$work/files") system files from $(cut -d' ' -f1 "$work/owners" | sort -u | wc -l) packages, all installed by the set-up"
exit "$status"
