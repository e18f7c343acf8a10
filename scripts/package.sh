#!/usr/bin/env bash
# Builds the Debian package korvane_<version>_amd64.deb into the top of the
# tree, from a build tree of its own (build-package/) made with Debian's
# compiler and linker flags, and checks it with lintian, which must find no
# error. Install it with `sudo apt install ./korvane_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package

# Debian's flags, hardened throughout; no debug information, which the
# package would strip again.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

build=build-package
# The prefix /usr gives the library directory of Debian's layout
# (lib/<multiarch>), where the programs then look for the window module.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
  -DKORVANE_UNITY_BUILD=ON -DKORVANE_TESTS=OFF -DKORVANE_BENCHMARKS=OFF >/dev/null
cmake --build "$build"

rm -f "$build"/korvane_*.deb ./korvane_*.deb
(cd "$build" && cpack -G DEB)
mv "$build"/korvane_*.deb .
package=$(echo korvane_*.deb)

echo "lintian $package:"
lintian --fail-on error "$package"
echo "Built $package: sudo apt install ./$package"
