#!/usr/bin/env bash
# scripts/check-layering.sh refuses each kind of include its rules forbid and
# lets a permitted one pass: one tree of one file for each case.
#   tests/layering_check_test.sh SCRIPT
set -uo pipefail
check=$1
status=0

expect() {  # expect STATUS FOLDER INCLUDE
  local expected=$1 folder=$2 include=$3 tree got
  tree=$(mktemp -d)
  mkdir -p "$tree/$folder"
  printf '#include %s\n' "$include" > "$tree/$folder/case.cpp"
  "$check" "$tree" > /dev/null
  got=$?
  rm -rf "$tree"
  if ((got != expected)); then
    echo "$folder/ including $include: status $got, expected $expected"
    status=1
  fi
}

expect 1 util '"server/variant.h"'
expect 1 server '"sites/site_table.h"'
expect 1 server '"download/frm_inet.h"'
expect 1 sites '"download/frm_inet.h"'
expect 1 quotes '"cli/options.h"'
expect 1 download '"platform/glib_platform.h"'
expect 1 ports '<glib.h>'
expect 1 sites '<curl/curl.h>'
expect 0 sites '"server/quote_table.h"'
expect 0 cli '"sites/site_table.h"'
expect 0 platform '<glib.h>'
exit $status
