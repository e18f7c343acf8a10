#!/usr/bin/env bash
# A whole `korvane quote` run against korvane-demo-site, side by side with
# curl fetching exactly the same URLs through the same proxy, in one process
# with keep-alive: how much Korvane adds to the bare transfers.
#
# Usage: bench/loop_vs_curl.sh [BUILD_DIR] [RUNS]
#   BUILD_DIR  the CMake build directory (default: build)
#   RUNS       timed runs of each program per case, alternating (default: 5)
#
# For each case the script first lets korvane run once and reads from the
# site's request log which URLs it fetched; curl then fetches that list, and
# the script checks that curl's requests are the same URLs, in the same order,
# and got the same number of bytes. Korvane's time is taken after its 50 ms
# start timer. Printed: both medians and the median of the per-run ratios.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
demo=$build/demo/korvane-demo-site
korvane=$build/cli/korvane
startTimer=0.050
clock=1797447600  # a frozen market clock: every run gets the same pages

for program in "$demo" "$korvane"; do
  [[ -x $program ]] || { echo "no $program: build first" >&2; exit 2; }
done
command -v curl > /dev/null || { echo "curl is needed" >&2; exit 2; }

work=$(mktemp -d)
"$demo" --port 0 --print-port --clock "$clock" --stockwatch-layout basic \
  > "$work/port" 2> "$work/site.log" &
demoPid=$!
trap 'kill "$demoPid" 2> /dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  [[ -s $work/port ]] && break
  sleep 0.1
done
port=$(head -1 "$work/port")
proxy=http://127.0.0.1:$port

# Listed securities with a plain exchange prefix: their URLs need no
# percent-encoding, so curl sends exactly the bytes korvane sent.
mapfile -t universe < <("$demo" --help | awk '/^Securities/ {on = 1; next} /^$/ {on = 0}
  on && $1 ~ /^[TQZAMV]:[A-Z.]+$/ {print $1}')

symbols() {  # symbols N: N symbols, cycling through the universe
  local n=$1 i
  for ((i = 0; i < n; i++)); do echo "${universe[i % ${#universe[@]}]}"; done
}

# N symbols all different and none listed (the site answers each with its
# "not available" line): a long list costs korvane per symbol what a short
# one does.
distinctSymbols() {
  local n=$1 i
  for ((i = 0; i < n; i++)); do printf 'T:X%05d\n' "$i"; done
}

nanoseconds() { date +%s%N; }

# The request log lines written since line $1 of the site's log.
requestsSince() {
  tail -n +"$(($1 + 1))" "$work/site.log" | grep ' GET ' | sed 's/^[^G]*GET //'
}

runKorvane() {  # runKorvane SITE SYMBOLFILE
  env -u http_proxy -u no_proxy http_proxy="$proxy" no_proxy= XDG_CACHE_HOME="$work/cache" \
    DISPLAY= WAYLAND_DISPLAY= "$korvane" quote --site "$1" --format csv --file "$2" \
    > /dev/null 2>> "$work/korvane.errors"
}

runCurl() {
  curl --silent --show-error --proxy "$proxy" --noproxy '' --config "$work/curl.cfg" > /dev/null
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

runCase() {  # runCase SITE COUNT [distinct]
  local site=$1 count=$2 kind=${3:-}
  if [[ $kind == distinct ]]; then
    distinctSymbols "$count" > "$work/symbols"
  else
    symbols "$count" > "$work/symbols"
  fi

  local mark
  mark=$(wc -l < "$work/site.log")
  runKorvane "$site" "$work/symbols" || true
  requestsSince "$mark" > "$work/korvane.requests"
  local requests
  requests=$(wc -l < "$work/korvane.requests")
  [[ $requests -gt 0 ]] || { echo "$site $count: korvane made no request" >&2; return 1; }
  sed 's/ -> .*//' "$work/korvane.requests" |
    awk '{printf "url = \"%s\"\noutput = \"/dev/null\"\n", $0}' > "$work/curl.cfg"

  mark=$(wc -l < "$work/site.log")
  runCurl
  requestsSince "$mark" > "$work/curl.requests"
  if ! cmp -s "$work/korvane.requests" "$work/curl.requests"; then
    echo "$site $count: curl's requests or reply sizes differ from korvane's:" >&2
    diff "$work/korvane.requests" "$work/curl.requests" | head -5 >&2
    return 1
  fi

  local r t0 t1 t2 korvaneTimes="" curlTimes="" ratios=""
  for ((r = 0; r < runs; r++)); do
    t0=$(nanoseconds)
    runKorvane "$site" "$work/symbols" || true
    t1=$(nanoseconds)
    runCurl
    t2=$(nanoseconds)
    local k c
    k=$(awk -v a="$t0" -v b="$t1" -v s="$startTimer" 'BEGIN {print (b - a) / 1e9 - s}')
    c=$(awk -v a="$t1" -v b="$t2" 'BEGIN {print (b - a) / 1e9}')
    korvaneTimes+="$k"$'\n'
    curlTimes+="$c"$'\n'
    ratios+=$(awk -v k="$k" -v c="$c" 'BEGIN {print k / c}')$'\n'
  done
  printf '%-10s %6d %-8s symbols %5d requests  korvane %7.3f s  curl %7.3f s  ratio %5.2f\n' \
    "$site" "$count" "$kind" "$requests" \
    "$(printf '%s' "$korvaneTimes" | median)" "$(printf '%s' "$curlTimes" | median)" \
    "$(printf '%s' "$ratios" | median)"
}

echo "korvane quote against curl, median of $runs alternating runs (korvane after its start timer)"
runCase yahoo 2000
runCase yahoo 20000
runCase stockwatch 2000
runCase stockwatch 20000
runCase canoe 2000
runCase yahoo 20000 distinct
