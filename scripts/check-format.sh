#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted with .clang-format.
#   scripts/check-format.sh [source dir]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
git ls-files -z -- '*.h' '*.cpp' | xargs -0 clang-format --dry-run --Werror
echo "formatting holds"
