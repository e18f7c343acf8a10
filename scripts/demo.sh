#!/usr/bin/env bash
# The main job: installs what is missing, builds Korvane, starts the bundled
# demo quote site, fetches quotes for a handful of symbols from each of the
# three sites through the korvane command, prints the tables, and stops the
# demo site again.
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what the programs need (the first list of install-deps.sh), and only
# the two programs the demo runs, optimised without debug information and
# compiled in batches: from a fresh clone, the build is most of the wait.
scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DKORVANE_UNITY_BUILD=ON -DKORVANE_TESTS=OFF -DKORVANE_BENCHMARKS=OFF >/dev/null
cmake --build build --target korvane-cmd korvane-demo-site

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
echo "The programs are in the build tree: build/cli/korvane, build/demo/korvane-demo-site."
echo "To install them all, with korvane-server, the manual pages and the bus activation file:"
echo "  scripts/package.sh && sudo apt install ./korvane_*.deb"
echo "or, without a package, under ~/.local:"
echo "  cmake --build build && cmake --install build --prefix ~/.local"
