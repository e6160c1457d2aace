#!/usr/bin/env bash
# Builds the Debian package vouchtrail_<version>_amd64.deb in the top folder
# and checks it with lintian. As root on Debian 12:
#   bash scripts/package.sh
# Install it with `apt install ./vouchtrail_<version>_amd64.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."

# dpkg-dev: dpkg-shlibdeps (the package's dependencies, read from the binary)
# and dpkg-buildflags; file: cpack's test for which files are executables.
packages=(g++ cmake ninja-build libssl-dev libcurl4-openssl-dev dpkg-dev file lintian)
# shellcheck source=scripts/install_missing.sh
source scripts/install_missing.sh
install_missing "${packages[@]}"

version=$(sed -n 's/^project(vouchtrail VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if ! head -n 1 packaging/debian/changelog | grep -q "^vouchtrail ($version) "; then
  echo "packaging/debian/changelog does not start with version $version: add its entry first" >&2
  exit 1
fi

# Debian's own compiler and linker flags, hardening included (stack
# protector, fortified functions, full RELRO, bind now, PIE).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build=build-deb
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DVT_DEBIAN_PACKAGE=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_STRIP="$PWD/packaging/debian/strip.sh" >/dev/null
cmake --build "$build" -j "$(nproc)"
# Files are installed as 0644 and directories as 0755 whatever the umask.
(umask 022 && cd "$build" && cpack -G DEB >/dev/null)
deb=vouchtrail_${version}_amd64.deb
mv "$build/$deb" .
echo "built $deb"

lintian --info --display-info "$deb"
