#!/usr/bin/env bash
# Installs the Debian packages Korvane needs. Safe to run again: when
# everything is present it only checks.
#   scripts/install-deps.sh build     what building and running the programs
#                                     needs (scripts/demo.sh)
#   scripts/install-deps.sh package   that, and what making the Debian package
#                                     needs besides (scripts/package.sh)
#   scripts/install-deps.sh [all]     everything: the tests, fuzzing,
#                                     benchmarks and packaging as well
#                                     (scripts/test.sh)
set -euo pipefail

# The first list: a compiler, the build tools, and the libraries the
# programs and the window module link.
build=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  # the JSON replies of described sites (chosen over json-glib by bench/json_bench.cpp)
  libsimdjson-dev
  # the zone data that dates a trade in its market's time
  tzdata
)

# The second list: what the tests, fuzzing, benchmarks and packaging need
# besides. Packaging comes first, as scripts/package.sh takes it alone.
package=(
  # korvane(1), made from the command's help; dpkg-shlibdeps, and file, with
  # which CPack finds the binaries to hand it; the package's checker
  help2man dpkg-dev file lintian
)
tests=(
  # the formatting check
  clang-format
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # localedef sources, to build a decimal-comma locale for the number tests
  locales
  # the demo site's HTTPS port (GIO's TLS backend) and the test authority
  # its tests make
  glib-networking openssl
  # a private session bus, the gdbus tool, and the bus example
  dbus dbus-daemon libglib2.0-bin python3-gi
  # the D-Bus introspection DTD (in Debian's libdbus-1-dev) and xmllint,
  # which checks every introspection document against it
  libdbus-1-dev libxml2-utils
  # reading the manual pages (man -l) and the bash completion
  man-db bash-completion
  # a virtual display and the window-system tools the desktop tests use;
  # Xlib for the close request a window manager would send, xclip to read
  # the text of a message box
  xvfb xdotool x11-utils imagemagick libx11-dev xclip
  # the accounting tools that read the price entries in the tests
  ledger hledger beancount
)

case "${1:-all}" in
  build) packages=("${build[@]}") ;;
  package) packages=("${build[@]}" "${package[@]}") ;;
  all) packages=("${build[@]}" "${package[@]}" "${tests[@]}") ;;
  *)
    echo "usage: $0 [build|package|all]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo=()
if ((EUID != 0)); then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
