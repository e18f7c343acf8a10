#!/usr/bin/env bash
# Installs what is missing, checks that the tree is formatted, builds
# Korvane, and runs every test (the layering rules among them): once in a
# plain build and once under AddressSanitizer and UndefinedBehaviorSanitizer;
# then every fuzz target for about 20 seconds from its seeds, and the Debian
# package (scripts/package.sh).
#   scripts/test.sh            both builds, the fuzz targets and the package
#   scripts/test.sh --plain    the plain build only (quicker while working)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/check-format.sh

# The tests are asked for, so that a missing package stops the configuration
# instead of leaving tests out, and every source is compiled on its own
# (scripts/demo.sh may have left build/ configured otherwise).
run_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DKORVANE_WERROR=ON -DKORVANE_TESTS=ON -DKORVANE_UNITY_BUILD=OFF \
    "$@" >/dev/null
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$(nproc)"
}

run_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BENCHMARKS=ON
if [[ "${1:-}" != "--plain" ]]; then
  # A sanitizer report aborts the test that made it, so CTest fails.
  export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_build build-sanitize -DKORVANE_SANITIZE=ON -DKORVANE_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
  # Any crash or failed property of a fuzz target fails the run.
  scripts/fuzz.sh --check 20
  # The package as scripts/package.sh makes it for users, which also builds
  # the programs in batches as scripts/demo.sh does; lintian must find no error.
  scripts/package.sh
fi
echo "All tests passed."
