#!/usr/bin/env bash
# Checks the include rules between the folders (see STYLE.md): the core
# (util/, server/, sites/, download/, ports/, quotes/) never reaches up into the
# adapters or the programs, and holds no GLib, curl, GTK or D-Bus header.
#   scripts/check-layering.sh [source dir]
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

failures=0

# forbid <folders> <pattern> <why>: no #include matching `pattern` in `folders`.
forbid() {
  local folders=$1 pattern=$2 why=$3 hits
  # shellcheck disable=SC2086
  hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*${pattern}" $folders \
    --include='*.h' --include='*.cpp' 2>/dev/null)
  if [[ -n "$hits" ]]; then
    printf '%s\n%s\n\n' "$why:" "$hits"
    failures=$((failures + 1))
  fi
}

core="util server sites download ports quotes"
forbid "$core" '"(platform|bus|cli|demo)/' "the core includes an adapter or a program"
forbid "$core" '<(glib|gio|gmodule|gobject|curl|gtk|gdk|webkit|dbus)[^>]*>' \
  "the core includes a platform library header"
forbid "util" '"(server|sites|download|ports)/' "util/ is pure and depends on nothing above it"
forbid "server" '"(sites|download)/' "server/ is handed its processors and windows"
forbid "sites" '"(download|ports)/' "sites/ uses util/ and the quote table of server/ only"

if ((failures > 0)); then
  echo "$failures layering rule(s) broken"
  exit 1
fi
echo "layering rules hold"
