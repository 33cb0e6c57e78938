#!/usr/bin/env bash
# Installs what one command of the project needs on a Debian machine, and
# nothing else; what is there already is left alone.
#
# Usage: scripts/setup.sh [--missing] TARGET...
#
# With --missing it only prints the packages that it would install, one a
# line, and installs nothing.
#
#   example   build the program and run the example (scripts/run-example.sh):
#             a C++ compiler (g++), cmake, make
#   tests     build and run every test (scripts/test.sh): the example's, and
#             GoogleTest (libgtest-dev, libgmock-dev), groff (groff-base, the
#             manual page check)
#   bench     the benchmark (bench/run.sh): the example's, and Google
#             Benchmark (libbenchmark-dev), GNU time, python3
#   fuzz      the fuzz targets (fuzz/run.sh): cmake, make, clang and the
#             libFuzzer and sanitizer runtimes of that clang
#             (libclang-rt-N-dev, N the clang's major version)
#   package   the packages and their checks (scripts/package.sh): the
#             example's, and dpkg-dev (dpkg-shlibdeps), file, binutils
#             (readelf), lintian
#   windows   the Windows build and its tests (scripts/build-windows.sh, which
#             installs through this target): the example's (the Linux
#             program to compare with), file, GoogleTest (libgtest-dev,
#             libgmock-dev, and googletest, the sources that the cross build
#             compiles), the MinGW-w64 cross compiler (g++-mingw-w64-i686),
#             wine with its 32-bit part (wine, wine32; adds the i386
#             architecture), tmux, and for the check in a console window a
#             virtual X display and a key typist (xvfb, xdotool)
#
# Packages come through apt-get, without the packages that they only
# recommend; it needs root, so a user that is not root is told so and asked
# through sudo.
set -euo pipefail
me=scripts/setup.sh

# The comment above, as the usage.
usage() {
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0" >&2
  exit 2
}
only_print=false
if [ "${1:-}" = --missing ]; then
  only_print=true
  shift
fi
[ $# -gt 0 ] || usage

need=()
want_i386=false
has() { command -v "$1" >/dev/null 2>&1; }
want_cmd() { has "$1" || need+=("$2"); }        # a command and its package
want_file() { [ -e "$1" ] || need+=("$2"); }    # a file and its package

want_build() {
  want_cmd cmake cmake
  want_cmd make make
  want_cmd g++ g++
}

# The sanitizer and libFuzzer runtimes belong to one clang version: the one
# that clang++ is, or (not installed yet) the one that the clang package
# would bring.
clang_major() {
  if has clang++; then
    clang++ -dumpversion | cut -d. -f1
  else
    apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -1
  fi
}

want_fuzz() {
  want_cmd cmake cmake
  want_cmd make make
  want_cmd clang++ clang
  local major
  major=$(clang_major)
  local runtime
  runtime=$(ls /usr/lib/llvm-"$major"/lib/clang/*/lib/linux/libclang_rt.fuzzer-"$(uname -m)".a \
              2>/dev/null | head -1 || true)
  if [ -z "$runtime" ]; then
    if [ -n "$major" ] && apt-cache show "libclang-rt-$major-dev" >/dev/null 2>&1; then
      need+=("libclang-rt-$major-dev")
    else
      need+=(libclang-rt-dev)  # the runtimes of the system's default clang
    fi
  fi
}

for target in "$@"; do
  case $target in
    example)
      want_build ;;
    tests)
      want_build
      want_file /usr/include/gtest/gtest.h libgtest-dev
      want_file /usr/include/gmock/gmock.h libgmock-dev
      want_cmd groff groff-base ;;
    bench)
      want_build
      want_file /usr/include/benchmark/benchmark.h libbenchmark-dev
      want_file /usr/bin/time time
      want_cmd python3 python3 ;;
    fuzz)
      want_fuzz ;;
    package)
      want_build
      want_cmd dpkg-shlibdeps dpkg-dev
      want_cmd file file
      want_cmd readelf binutils
      want_cmd lintian lintian ;;
    windows)
      want_build
      want_cmd file file
      want_file /usr/include/gtest/gtest.h libgtest-dev
      want_file /usr/include/gmock/gmock.h libgmock-dev
      want_file /usr/src/googletest/CMakeLists.txt googletest
      want_cmd i686-w64-mingw32-g++-posix g++-mingw-w64-i686
      want_cmd wine wine
      if ! dpkg -s wine32:i386 >/dev/null 2>&1; then
        need+=(wine32:i386)
        want_i386=true
      fi
      want_cmd tmux tmux
      want_cmd Xvfb xvfb
      want_cmd xdotool xdotool ;;
    *)
      echo "$me: unknown target '$target'" >&2
      usage ;;
  esac
done

[ ${#need[@]} -gt 0 ] || exit 0
# Each package once, in the order asked for.
mapfile -t need < <(printf '%s\n' "${need[@]}" | awk '!seen[$0]++')
if $only_print; then
  printf '%s\n' "${need[@]}"
  exit 0
fi

if ! has apt-get; then
  echo "$me: this is no Debian machine (no apt-get); install these yourself: ${need[*]}" >&2
  exit 1
fi
as_root=()
if [ "$(id -u)" != 0 ]; then
  if ! has sudo; then
    echo "$me: installing ${need[*]} needs root; as root, run:" >&2
    echo "  apt-get update && apt-get install ${need[*]}" >&2
    exit 1
  fi
  echo "$me: installing ${need[*]} needs root; asking sudo" >&2
  as_root=(sudo)
fi
echo "$me: installing ${need[*]}" >&2
if $want_i386; then
  echo "$me: wine32 is a 32-bit (i386) package: this adds the i386 architecture to dpkg" >&2
  echo "  (dpkg --add-architecture i386), and apt-get may upgrade installed system packages" >&2
  echo "  (libc6 and others) to the versions that match their new i386 counterparts." >&2
  dpkg --print-foreign-architectures | grep -qx i386 || "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${need[@]}"
