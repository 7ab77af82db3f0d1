#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, then builds.
#   ./build.sh demo    build the program and convert examples/DEMO.HEX
#   ./build.sh test    build and run every test, plain and sanitized
#   ./build.sh fuzz N  build the fuzz targets (clang) and run each for N seconds
#   ./build.sh bench   build and run the benchmarks
#   ./build.sh package build the Debian package, check it with lintian, unpack it and try what it installs
#   ./build.sh web     build the page, build/web/index.html, which runs the program in a browser
#   ./build.sh web-test build the page and check it in headless Chromium against the program
set -euo pipefail
cd "$(dirname "$0")"

# Every core for the builds and the tests, whatever the machine.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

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
    cmake --build --preset fuzz
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
    # Each target for N seconds; new inputs go to a scratch corpus of its
    # own, the fixtures and examples are the seeds. The -m target takes
    # tables of up to 256 bytes, and Intel HEX of them.
    mkdir "$corpus/reader" "$corpus/minimal"
    build/fuzz/tests/fuzz/fuzz_reader -max_total_time="${2:-60}" -max_len=8192 -print_final_stats=1 \
      "$corpus/reader" tests/fixtures/producers examples
    build/fuzz/tests/fuzz/fuzz_minimal -max_total_time="${2:-60}" -max_len=1024 -print_final_stats=1 \
      "$corpus/minimal" examples
    ;;
  bench)
    install_missing cmake make g++ libbenchmark-dev
    cmake --workflow --preset bench
    ;;
  package)
    install_missing cmake make g++ man-db groff-base dpkg dpkg-dev file lintian
    cmake --preset release
    cmake --build --preset release
    rm -rf build/release/package
    (cd build/release && cpack -B package)
    deb=$(echo build/release/package/veska_*.deb)
    dpkg-deb --info "$deb"
    dpkg-deb --contents "$deb"
    # The package must stay clean: an error or a warning stops the step.
    lintian --fail-on error,warning --display-info "$deb"
    depends=$(dpkg-deb --field "$deb" Depends)
    if [[ ! "$depends" =~ ^libc6(\ \([^\)]*\))?$ ]]; then
      echo "The package depends on more than the C library: $depends" >&2
      exit 1
    fi

    # What a user gets: the package's files, unpacked into a scratch root.
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    dpkg -x "$deb" "$stage/root"
    installed="$stage/root/usr/bin/veska"
    ldd "$installed"
    if ldd "$installed" | grep -E 'libstdc\+\+|libgcc_s'; then
      echo "The installed program loads the C++ runtime." >&2
      exit 1
    fi
    mkdir "$stage/run" && cp examples/DEMO.HEX "$stage/run/"
    (cd "$stage/run" && "$installed" DEMO < /dev/null)
    # Byte for byte the golden files, once the two time stamps are masked.
    for file in DEMO.PLD DEMO.SI; do
      sed -E -e 's#(Date and time created: )[0-9/]{10}  [0-9:]{8}#\101/15/1994  10:20:30#' \
        -e 's#(File date and time: )[0-9/]{10}  [0-9:]{8}#\101/14/1994  16:45:12#' \
        "$stage/run/$file" | cmp - "tests/fixtures/golden/$file"
    done
    man="$stage/root/usr/share/man/man1/veska.1.gz"
    zcat "$man" | groff -ww -z -man
    MANWIDTH=80 man -l "$man" > "$stage/veska.txt"
    head -n 12 "$stage/veska.txt"
    echo "Package checked: $deb"
    ;;
  web)
    install_missing cmake make emscripten
    # Debian's emcc finds its node packages (acorn) only when told where.
    export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
    cmake --workflow --preset web
    echo "Written: $PWD/build/web/index.html (open it in a browser; it needs no server)"
    ;;
  web-test)
    # Where the browser or the compiler cannot be had, there is nothing to
    # test the page in: said, and skipped.
    install_missing cmake make g++ faketime
    if ! install_missing emscripten chromium || ! command -v emcc > /dev/null || ! command -v chromium > /dev/null; then
      echo "No emscripten or no Chromium here: the page's test is skipped."
      exit 0
    fi
    if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
      echo "No Node.js with npm here to drive Chromium: the page's test is skipped."
      exit 0
    fi
    "$0" web
    cmake --preset release
    cmake --build --preset release --target veska
    # playwright-core alone: the full package would fetch a browser of its own.
    mkdir -p build/web-test/driver
    cp web/package.json web/package-lock.json build/web-test/driver/
    if ! (cd build/web-test/driver && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error); then
      echo "playwright-core could not be installed from npm: the page's test is skipped."
      exit 0
    fi
    NODE_PATH="$PWD/build/web-test/driver/node_modules" node web/test.js build/web build/release/veska build/web-test
    ;;
  *)
    echo "usage: $0 demo|test|fuzz SECONDS|bench|package|web|web-test" >&2
    exit 2
    ;;
esac
