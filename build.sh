#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then builds.
#   ./build.sh demo    build the program and convert examples/DEMO.HEX
#   ./build.sh test    build and run every test, plain and sanitized
#   ./build.sh fuzz N  build the reader's fuzz target (clang) and run it for N seconds
#   ./build.sh bench   build and run the benchmarks
#   ./build.sh package install into a scratch prefix, try what was installed, build the Debian package
set -euo pipefail
cd "$(dirname "$0")"

install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

case "${1:-}" in
  demo)
    install_missing cmake make g++
    cmake --workflow --preset demo
    ;;
  test)
    install_missing cmake make g++ libgtest-dev libgmock-dev
    cmake --workflow --preset dev
    cmake --workflow --preset sanitize
    ;;
  fuzz)
    install_missing cmake make
    # Where Debian has no clang with its fuzzer runtime, there is nothing to run.
    if ! install_missing clang libclang-rt-dev || ! command -v clang++ > /dev/null; then
      echo "No clang fuzzer runtime here: the fuzz run is skipped."
      exit 0
    fi
    cmake --preset fuzz
    cmake --build --preset fuzz -j2
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
    # New inputs go to the scratch corpus; the fixtures are the seeds.
    build/fuzz/tests/fuzz/fuzz_reader -max_total_time="${2:-60}" -max_len=8192 -print_final_stats=1 \
      "$corpus" tests/fixtures/producers examples
    ;;
  bench)
    install_missing cmake make g++ libbenchmark-dev
    cmake --workflow --preset bench
    ;;
  package)
    install_missing cmake make g++ man-db groff-base dpkg
    cmake --preset release
    cmake --build --preset release -j2
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    DESTDIR="$stage/dest" cmake --install build/release --prefix /opt/veska
    installed="$stage/dest/opt/veska"
    mkdir "$stage/run" && cp examples/DEMO.HEX "$stage/run/"
    (cd "$stage/run" && "$installed/bin/veska" DEMO)
    head -n 5 "$stage/run/DEMO.PLD"
    groff -ww -z -man "$installed/share/man/man1/veska.1"
    MANWIDTH=80 man -l "$installed/share/man/man1/veska.1" > "$stage/veska.txt"
    head -n 12 "$stage/veska.txt"
    (cd build/release && cpack -B package)
    dpkg-deb --info build/release/package/veska_*.deb
    dpkg-deb --contents build/release/package/veska_*.deb
    ;;
  *)
    echo "usage: $0 demo|test|fuzz SECONDS|bench|package" >&2
    exit 2
    ;;
esac
