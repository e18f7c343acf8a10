#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Korvane
# needs. Safe to run again: when everything is present it only checks.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # libraries
  libcurl4-openssl-dev libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  # the formatting check
  clang-format
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # localedef sources, to build a decimal-comma locale for the number tests
  locales
  # a private session bus, the gdbus tool, and the bus example
  dbus dbus-daemon libglib2.0-bin python3-gi
  # the D-Bus introspection DTD (in Debian's libdbus-1-dev) and xmllint,
  # which checks every introspection document against it
  libdbus-1-dev libxml2-utils
  # the manual pages (made by help2man, read with man -l) and bash completion
  help2man man-db bash-completion
  # a virtual display and the window-system tools the desktop tests use;
  # Xlib for the close request a window manager would send, xclip to read
  # the text of a message box
  xvfb xdotool x11-utils imagemagick libx11-dev xclip
  # the accounting tools that read the price entries in the tests
  ledger hledger beancount
)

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
