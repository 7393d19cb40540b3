#!/usr/bin/env bash
# Checks that a fresh machine with only what scripts/setup.sh installs can build and run Vantor:
# every system header the build read (the compiler's dependency files, through ninja) and every
# shared library the built programs load (ldd) must come from a Debian package that is in the
# set-up's package list or pulled in by it (apt-cache depends --recurse). Fails naming each
# package (and one file of it) that is not.
# Usage: scripts/check-deps.sh [--setup FILE] BUILD_DIR...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
setup="$here/scripts/setup.sh"
if [ "${1:-}" = "--setup" ]; then setup="$2"; shift 2; fi
(($#)) || { echo "usage: check-deps.sh [--setup FILE] BUILD_DIR..." >&2; exit 2; }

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
    ldd "$exe" 2>/dev/null | sed -n 's/.*=> \(\/[^ ]*\).*/\1/p; s/^\t\(\/[^ ]*\) (.*/\1/p'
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
