#!/usr/bin/env bash
# Every benchmark of the project, one after another: the processors, reply
# decoding and the bus encoding, hostile replies, the router's hop and its
# memory, the server's CPU and memory, and a whole run against curl.
# Usage: bench/run_all.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
here=$(dirname "$0")
cmake --build "$build" > /dev/null
for program in korvane_processors_bench korvane_transport_bench korvane_hostile_bench \
  korvane_json_bench korvane_router_bench; do
  "$build/bench/$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_display_aggregates_only=true 2>&1 | grep -E '^Benchmark|_median|Run on'
done
"$here/server_memory.sh" "$build" 1000 2>&1 | grep -v '^dbus-daemon\|^$'
"$here/loop_vs_curl.sh" "$build" 5
