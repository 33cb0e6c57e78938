#!/usr/bin/env bash
# Checks the #include lines of the program's sources (every .h and .cpp of
# the layers, tests aside) against the layer order that docs/ARCHITECTURE.md
# writes down under "## Layers" (its indented lines, top first) and the order
# of the modules of app/ in the table under "## Where each part of the run
# lives" (bottom first). It fails when
#   - a file includes one of a higher layer, or a module of app/ one that
#     the table lists after it; every module of app/ must be in the table;
#   - a file includes a project file that does not exist or lies in no layer;
#   - modules include each other in a loop (a module is name.h and name.cpp
#     together, so a.cpp including b.h and b.cpp including a.h is a loop);
#   - a file above platform/ includes a system header (<name.h>) or holds an
#     #if, #ifdef or #ifndef: those belong to the platform layer alone;
#   - a file of one back end's folder (platform/posix/, platform/win32/)
#     includes one of another back end, or a shared file of platform/ one
#     of any back end: only one back end is built at a time.
# A layer's files are those of its folder and of the folders inside it.
# Usage: scripts/check-layers.sh [source-root]   (default: this checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
doc=docs/ARCHITECTURE.md
[ -f "$doc" ] || { echo "check-layers: $doc is missing" >&2; exit 1; }

# ---- the layer order ------------------------------------------------------------------
# The indented lines of the Layers section: "    app/   what it holds".
mapfile -t layers < <(awk '
  /^## / { inside = ($0 == "## Layers") ; next }
  inside && /^    [a-z_.]+\/? / { print $1 }' "$doc")
[ ${#layers[@]} -gt 0 ] ||
  { echo "check-layers: no layer order under \"## Layers\" in $doc" >&2; exit 1; }
declare -A rank
n=${#layers[@]}
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$((n - i)); done  # the lowest layer ranks 1

# The modules of app/, bottom first: the rows "| `name` | ..." of the table.
mapfile -t app_modules < <(awk '
  /^## / { inside = ($0 == "## Where each part of the run lives") ; next }
  inside && /^\| `[a-z_]+` \|/ { split($0, cell, "`"); print cell[2] }' "$doc")
[ ${#app_modules[@]} -gt 0 ] ||
  { echo "check-layers: no table of the modules of app/ in $doc" >&2; exit 1; }
declare -A app_rank
for i in "${!app_modules[@]}"; do app_rank[app/${app_modules[$i]}]=$((i + 1)); done

# The layer of a path: its folder ("app/"), or the file itself ("main.cpp").
layer_of() {
  case $1 in
    */*) echo "${1%%/*}/" ;;
    *) echo "$1" ;;
  esac
}

# The back end of a file of platform/: the folder inside it ("posix"), or
# nothing for a shared file.
backend_of() {
  case $1 in
    platform/*/*) local rest=${1#platform/}; echo "${rest%%/*}" ;;
    *) echo "" ;;
  esac
}

# ---- the sources ----------------------------------------------------------------------
files=()
for layer in "${layers[@]}"; do
  if [[ $layer == */ ]]; then
    while IFS= read -r f; do
      [[ $f == *_test.cpp ]] && continue
      files+=("$f")
    done < <(find "${layer%/}" -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)
  elif [ -f "$layer" ]; then
    files+=("$layer")
  else
    echo "check-layers: $doc names the layer $layer, which does not exist" >&2
    exit 1
  fi
done

# What only platform/ may hold: a system header, or conditional compilation.
system_only='^[[:space:]]*#[[:space:]]*(include[[:space:]]*<[^>]*\.h>|(if|ifdef|ifndef)\b)'

problems=()
for f in "${files[@]}"; do
  [[ $f == app/* ]] || continue
  module=${f%.*}
  [ -n "${app_rank[$module]:-}" ] ||
    problems+=("$f: $doc does not list ${module#app/} among app/'s modules")
done
edges=()
includes=0
for f in "${files[@]}"; do
  from_layer=$(layer_of "$f")
  from_module=${f%.*}
  while IFS=: read -r line target; do
    includes=$((includes + 1))
    if [ ! -f "$target" ]; then
      problems+=("$f:$line includes \"$target\", which is no file of the project")
      continue
    fi
    to_layer=$(layer_of "$target")
    if [ -z "${rank[$to_layer]:-}" ]; then
      problems+=("$f:$line includes \"$target\", which lies in no layer of $doc")
      continue
    fi
    if [ "${rank[$to_layer]}" -gt "${rank[$from_layer]}" ]; then
      problems+=("$f:$line includes \"$target\": $to_layer is above $from_layer")
    fi
    to_backend=$(backend_of "$target")
    if [ -n "$to_backend" ] && [ "$to_backend" != "$(backend_of "$f")" ]; then
      problems+=("$f:$line includes \"$target\" of the back end platform/$to_backend/")
    fi
    to_module=${target%.*}
    [ "$to_module" = "$from_module" ] && continue
    edges+=("$from_module $to_module")
    if [ "$from_layer" = app/ ] && [ "$to_layer" = app/ ] &&
       [ "${app_rank[$to_module]:-0}" -gt "${app_rank[$from_module]:-999}" ]; then
      problems+=("$f:$line includes \"$target\": $doc lists $to_module above $from_module")
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f" |
           sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
  if [ "$from_layer" != "platform/" ]; then
    while IFS= read -r hit; do
      problems+=("$f:$hit: system headers and conditional compilation belong to platform/")
    done < <(grep -n -E "$system_only" "$f" | cut -d: -f1)
  fi
done

# ---- loops between modules -----------------------------------------------------------------
# tsort names the modules of each loop it meets on its error channel, one a
# line behind a line that starts the loop.
if [ ${#edges[@]} -gt 0 ]; then
  if ! report=$(printf '%s\n' "${edges[@]}" | tsort 2>&1 >/dev/null); then
    loop=""
    while IFS= read -r l; do
      case $l in
        *"input contains a loop"*)
          [ -z "$loop" ] || problems+=("modules include each other in a loop:$loop")
          loop="" ;;
        *) loop+=" ${l#tsort: }" ;;
      esac
    done <<<"$report"
    [ -z "$loop" ] || problems+=("modules include each other in a loop:$loop")
  fi
fi

if [ ${#problems[@]} -gt 0 ]; then
  printf 'check-layers: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "check-layers: ${#files[@]} files, $includes project includes: every include points down" \
     "the layers of $doc (${layers[*]}) and the order of app/'s modules" \
     "(${app_modules[*]}), and no modules include each other in a loop"
