#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and runs each in turn.
#   scripts/fuzz.sh [SECONDS]          every target for SECONDS (default 60),
#                                      growing its corpus in build-fuzz/corpus
#   scripts/fuzz.sh --check [SECONDS]  every target for SECONDS (default 20)
#                                      from its seeds alone: what CI runs
#   ... [SECONDS] TARGET...            only the targets named (fuzz_yahoo ...),
#                                      so that two shells can share the list
# A finding (crash, failed property, time-out, memory over the limits) stops
# the run with a failure; its input is in build-fuzz/findings/<target>/.
# Add it to fuzz/seeds/<target>/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [[ "${1:-}" == "--check" ]]; then
  check=1
  shift
fi
seconds=${1:-$((check ? 20 : 60))}
(($# > 0)) && shift
only=("$@")
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Time and memory stay linear in the input, so ten seconds per input and
# 256 MiB for one allocation are generous. Inputs are up to 4 KiB; the site
# targets take 64 KiB (options/<site>.txt), far past any page the fixtures
# hold.
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256)

status=0
while read -r target; do
  [[ -n "$target" ]] || continue
  if ((${#only[@]} > 0)) && [[ " ${only[*]} " != *" $target "* ]]; then
    continue
  fi
  name=${target#fuzz_}
  seeds=("fuzz/seeds/$name")
  [[ -d "tests/fixtures/$name" ]] && seeds+=("tests/fixtures/$name")
  options=("${limits[@]}" -max_total_time="$seconds" -print_final_stats=1)
  grep -qs -- '^-max_len=' "fuzz/options/$name.txt" || options+=(-max_len=4096)
  [[ -f "fuzz/dict/$name.dict" ]] && options+=(-dict="fuzz/dict/$name.dict")
  # Options of one target, one a line.
  if [[ -f "fuzz/options/$name.txt" ]]; then
    mapfile -t extra <"fuzz/options/$name.txt"
    options+=("${extra[@]}")
  fi
  findings="$build/findings/$name"
  mkdir -p "$findings"
  if ((check)); then
    corpus=$(mktemp -d)
  else
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
  fi
  log="$build/findings/$name.log"
  echo "== $target: $seconds s"
  if "$build/fuzz/$target" "${options[@]}" -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" \
    >"$log" 2>&1; then
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "   ${executions:-?} executions, ${coverage:-cov: ?}, no finding"
  else
    echo "   FINDING: see $log and $findings/"
    tail -n 30 "$log"
    status=1
  fi
  ((check)) && rm -rf "$corpus"
done <"$build/fuzzers.txt"
exit "$status"
