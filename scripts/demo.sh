#!/usr/bin/env bash
# The main job: installs what is missing, builds Korvane, starts the bundled
# demo quote site, fetches quotes for a handful of symbols from each of the
# three sites through the korvane command, prints the tables, and stops the
# demo site again.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build

work=$(mktemp -d)
build/demo/korvane-demo-site --port 0 --print-port >"$work/port" 2>"$work/site.log" &
site=$!
trap 'kill "$site" 2>/dev/null; wait "$site" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [[ -s "$work/port" ]] && break
  sleep 0.05
done
port=$(head -n 1 "$work/port")

# The sites' hosts are reached through the demo site as their proxy, just as
# a real proxy would be used; Korvane itself is not told about the demo.
export http_proxy="http://127.0.0.1:$port" no_proxy=
symbols=(T:ABC T:ABC.PR.A Q:ABCD Z:AB V:CDM 'I:$INDU' T:BADSYM)

for site_name in yahoo canoe stockwatch; do
  echo
  echo "== Quotes from $site_name for ${symbols[*]}"
  build/cli/korvane quote --site "$site_name" "${symbols[@]}" || true
done

echo
echo "The programs are in the build tree: build/cli/korvane, build/bus/korvane-server,"
echo "build/demo/korvane-demo-site. To have them on PATH with their manual pages:"
echo "  cmake --install build --prefix ~/.local"
