#!/usr/bin/env bash
# One entry for a fresh Debian 12 machine (run as root):
#   bash scripts/dev.sh demo   install what is missing, build, install into
#                              /usr/local, run the demo
#   bash scripts/dev.sh test   the same, then every test: the suite (with the
#                              install, manual page, completion and CI example
#                              checks), the suite again under the address and
#                              UB sanitizers, then a short run of the fuzzers
#                              (scripts/fuzz.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-demo}
# Both modes install packages and the program under /usr/local; without
# root that would fail only after minutes of building.
if [ "$(id -u)" -ne 0 ] && { [ "$mode" = demo ] || [ "$mode" = test ]; }; then
  echo "scripts/dev.sh installs into /usr/local and needs root; without root, build and install elsewhere as README.md shows under \"Elsewhere, or without root\"" >&2
  exit 1
fi
packages=(g++ cmake ninja-build libssl-dev libcurl4-openssl-dev libgtest-dev)
# The manual page check formats it with man and groff; the CI example reads
# verify's JSON with jq; the attestation check verifies signatures with the
# openssl command, which also answers timestamp requests behind a small
# Python HTTP server on 127.0.0.1 (tests/support/local_server.py).
if [ "$mode" = test ]; then packages+=(man-db jq openssl python3); fi

# The attestation check reads the Sigstore bundle with a Sigstore client
# library from npm; a machine that has node and npm already keeps them.
if [ "$mode" = test ] && ! { command -v node && command -v npm; } >/dev/null; then packages+=(nodejs npm); fi

# shellcheck source=scripts/install_missing.sh
source scripts/install_missing.sh
install_missing "${packages[@]}"
if [ "$mode" = test ]; then
  # The versions package-lock.json pins, nothing else.
  npm ci --prefix tests/packaging/sigstore --no-audit --no-fund
fi

jobs=$(nproc)

build() {  # build <dir> [cmake args...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DVT_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# Puts the program, its manual page and completions under /usr/local, so that
# the verify command the demo prints works as printed.
install_and_demo() {  # install_and_demo <dir>
  cmake --install "$1" --prefix /usr/local --strip >/dev/null
  echo "installed vouchtrail into /usr/local (uninstall: xargs rm < $1/install_manifest.txt)"
  if [ "$(command -v vouchtrail)" != /usr/local/bin/vouchtrail ]; then
    echo "note: /usr/local/bin/vouchtrail is not the vouchtrail found on PATH ($(command -v vouchtrail || echo none))" >&2
  fi
  /usr/local/bin/vouchtrail demo
}

case "$mode" in
  demo)
    build build -DBUILD_TESTING=OFF
    install_and_demo build
    ;;
  test)
    build build -DBUILD_TESTING=ON
    install_and_demo build
    ctest --test-dir build --output-on-failure -j "$jobs"
    # The same suite again with memory and undefined-behaviour errors fatal.
    build build-asan -DVT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs"
    # Every parser of outside bytes under libFuzzer, about 30 seconds each.
    bash scripts/fuzz.sh 30
    ;;
  *)
    echo "usage: bash scripts/dev.sh demo|test" >&2
    exit 2
    ;;
esac
