#!/usr/bin/env bash
# Builds the packages of listsync from a release build of their own, then
# checks the .deb as a Debian maintainer would: lintian must report no error
# and no warning (its notes are shown), and the packaged program must carry
# the hardening of a Debian release build. Installs what it needs when
# missing (scripts/setup.sh package).
#
# Usage: scripts/package.sh [build-dir]      (default build-package)
#
# Leaves build-dir/listsync_VERSION_ARCH.deb and the archive
# build-dir/listsync-VERSION-Linux.tar.gz; exit code 1 when a check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
me=scripts/package.sh
scripts/setup.sh package
dir=${1:-build-package}

echo "$me: building listsync (release) in $dir ..." >&2
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DLISTSYNC_TOOLS=OFF >/dev/null
cmake --build "$dir" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target listsync >/dev/null
rm -f "$dir"/*.deb "$dir"/*.tar.gz
(cd "$dir" && cpack -G "DEB;TGZ" >/dev/null)
debs=("$dir"/*.deb)
deb=${debs[0]}
echo "$me: $deb and $(ls "$dir"/*.tar.gz)" >&2

failed=false
echo "$me: lintian $deb" >&2
if ! lintian --display-info --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2); then
  echo "$me: lintian reports errors or warnings" >&2
  failed=true
fi

# The program as the package installs it, read with readelf.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
program=$unpacked/usr/bin/listsync
header=$(readelf -h "$program")
dynamic=$(readelf -d "$program")
segments=$(readelf -l "$program")
symbols=$(readelf --dyn-syms -W "$program")
check() {  # what, then whether it holds (a command)
  local what=$1
  shift
  if "$@"; then
    printf '  %-34s yes\n' "$what"
  else
    printf '  %-34s NO\n' "$what"
    failed=true
  fi
}
echo "$me: hardening of usr/bin/listsync" >&2
check "position-independent (PIE)" \
  grep -q 'Type:[[:space:]]*DYN' <<<"$header"
check "read-only relocations (RELRO)" grep -q 'GNU_RELRO' <<<"$segments"
check "immediate binding (BIND_NOW)" grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic"
check "stack protector" grep -q '__stack_chk_fail' <<<"$symbols"
check "fortified functions (__*_chk)" grep -Eq ' __[a-z_]+_chk(@|$)' <<<"$symbols"
check "stripped (no symbol table)" bash -c '! readelf -S "$1" | grep -q "\.symtab"' _ "$program"

if $failed; then
  echo "$me: the package fails its checks" >&2
  exit 1
fi
echo "$me: $deb passes lintian and is hardened" >&2
