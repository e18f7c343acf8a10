#!/usr/bin/env bash
# What korvane-server costs in CPU and memory for large Yahoo replies, as a
# host on the session bus sees it: the server runs on a private bus, started
# by activation, and fetches from a local web server that answers every Yahoo
# request with a reply written by the demo site.
#
# Usage: bench/server_memory.sh [BUILD_DIR] [BATCHES]
#   BATCHES  Yahoo batches of 200 symbols in the long run (default: 1000)
#
# Printed: the server's idle RSS; for the 1 MiB reply (7,544 lines) the
# server CPU of the run and its peak RSS above idle; RSS after a run of the
# 16 MiB reply; RSS after the long run.
set -euo pipefail

build=$(realpath "${1:-build}")
batches=${2:-1000}
demo=$build/demo/korvane-demo-site
korvane=$build/cli/korvane
clock=1797447600
for program in "$demo" "$korvane" "$build/bus/korvane-server"; do
  [[ -x $program ]] || { echo "no $program: build first" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The replies, fetched once from the demo site in batches of 200 symbols.
"$demo" --port 0 --print-port --clock "$clock" > "$work/demo.port" 2> /dev/null &
pids+=($!)
until [[ -s $work/demo.port ]]; do sleep 0.1; done
demoPort=$(head -1 "$work/demo.port")
mapfile -t universe < <("$demo" --help | awk '/^Securities/ {on = 1; next} /^$/ {on = 0}
  on && NF >= 3 && $2 ~ /^[A-Za-z_.]+$/ {print $2}')
yahooReply() {  # yahooReply LINES FILE
  local lines=$1 file=$2 i batch=""
  : > "$file"
  for ((i = 0; i < lines; i++)); do
    batch+="${batch:++}${universe[i % ${#universe[@]}]}"
    if (((i + 1) % 200 == 0 || i + 1 == lines)); then
      curl --silent --noproxy '*' "http://127.0.0.1:$demoPort/d/quotes.cvs?s=$batch" >> "$file"
      batch=""
    fi
  done
}
yahooReply 1 "$work/small.csv"
yahooReply 200 "$work/batch.csv"
yahooReply 7544 "$work/one-mib.csv"
cp "$work/one-mib.csv" "$work/big.csv"
while (($(stat -c %s "$work/big.csv") + $(stat -c %s "$work/one-mib.csv") <= 16 * 1024 * 1024)); do
  cat "$work/one-mib.csv" >> "$work/big.csv"
done

# The site: a static file server that takes proxy requests; the path of an
# absolute URL becomes directories, the query is not looked at.
site=$work/site/http:/download.finance.yahoo.com/d
mkdir -p "$site"
serve() { cp "$1" "$site/quotes.cvs.new" && mv "$site/quotes.cvs.new" "$site/quotes.cvs"; }
serve "$work/small.csv"
sitePort=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$work/site" "$sitePort" > /dev/null 2>&1 &
pids+=($!)
until curl --silent --noproxy '*' -o /dev/null "http://127.0.0.1:$sitePort/"; do sleep 0.1; done

# A private session bus whose only service is this build's korvane-server.
cat > "$work/bus.conf" << EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <servicedir>$build/dbus-1/services</servicedir>
  <!-- The table of a 16 MiB reply is larger on the bus than a session
       bus's usual 32 MiB message limit. -->
  <limit name="max_message_size">268435456</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
export http_proxy=http://127.0.0.1:$sitePort no_proxy= XDG_CACHE_HOME=$work/cache DISPLAY= \
  WAYLAND_DISPLAY=
dbus-daemon --config-file="$work/bus.conf" --print-address=3 --print-pid=4 \
  3> "$work/bus.address" 4> "$work/bus.pid" &
until [[ -s $work/bus.pid ]]; do sleep 0.1; done
pids+=("$(head -1 "$work/bus.pid")")
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.address")

quote() {  # quote SYMBOL...
  "$korvane" quote --bus --site yahoo --format csv "$@" > /dev/null || true
}
quote T:ABC
server=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID Korvane.QuoteServer |
  sed 's/.*uint32 \([0-9]*\).*/\1/')
pids+=("$server")

status() { awk -v f="$1:" '$1 == f {print $2}' "/proc/$server/status"; }  # in kB
cpuTicks() { awk '{print $14 + $15}' "/proc/$server/stat"; }
ticks=$(getconf CLK_TCK)
megabytes() { awk -v k="$1" 'BEGIN {printf "%.1f MB", k / 1024}'; }
settle() { sleep 1.5; }  # the server trims its heap a second after a run

settle
idle=$(status VmRSS)
echo "korvane-server (router) idle: $(megabytes "$idle")"

# The router owns the bus name; each host's server runs in a worker, a
# child of the router, for as long as the host stays. While a run goes on,
# the worker's last CPU and peak figures are sampled until it ends.
watchWorkers() {  # watchWorkers CLIENTPID: "cpu-ms first-rss-kB peak-kB" of the busiest worker
  local client=$1 child best="0 0 0"
  declare -A first
  while kill -0 "$client" 2> /dev/null; do
    for child in $(pgrep -P "$server"); do
      local stat status
      stat=$(cat "/proc/$child/stat" 2> /dev/null) || continue
      status=$(cat "/proc/$child/status" 2> /dev/null) || continue
      local cpu rss hwm
      cpu=$(echo "$stat" | awk '{print $14 + $15}')
      rss=$(echo "$status" | awk '$1 == "VmRSS:" {print $2}')
      hwm=$(echo "$status" | awk '$1 == "VmHWM:" {print $2}')
      [[ -n ${first[$child]:-} ]] || first[$child]="$cpu $rss"
      local cpu0=${first[$child]% *} rss0=${first[$child]#* }
      local used=$(((cpu - cpu0) * 1000 / ticks))
      if ((used >= ${best%% *})); then best="$used $rss0 $hwm"; fi
    done
    sleep 0.02
  done
  echo "$best"
}

serve "$work/one-mib.csv"
echo 5 > "/proc/$server/clear_refs"  # the peak starts from here
before=$(cpuTicks)
"$korvane" quote --bus --site yahoo --format csv T:ABC > /dev/null &
worker=$(watchWorkers $!)
after=$(cpuTicks)
settle
read -r workerCpu workerRss workerPeak <<< "$worker"
printf '1 MiB reply (%d bytes): worker CPU %d ms, worker peak RSS %s (%s above its RSS when seen first);\n' \
  "$(stat -c %s "$work/one-mib.csv")" "$workerCpu" "$(megabytes "$workerPeak")" \
  "$(megabytes $((workerPeak - workerRss)))"
printf '  router CPU %d ms, router peak RSS %s above idle, router RSS after %s\n' \
  $(((after - before) * 1000 / ticks)) "$(megabytes $(($(status VmHWM) - idle)))" \
  "$(megabytes "$(status VmRSS)")"

serve "$work/big.csv"
echo 5 > "/proc/$server/clear_refs"
quote T:ABC
settle
printf '16 MiB reply (%d bytes): router peak RSS %s, RSS after the run %s (%s above idle)\n' \
  "$(stat -c %s "$work/big.csv")" "$(megabytes "$(status VmHWM)")" \
  "$(megabytes "$(status VmRSS)")" "$(megabytes $(($(status VmRSS) - idle)))"

serve "$work/batch.csv"
mapfile -t hostSymbols < <("$demo" --help | awk '/^Securities/ {on = 1; next} /^$/ {on = 0}
  on && $1 ~ /^[TQZAMV]:[A-Z.]+$/ {print $1}')
for ((i = 0; i < batches * 200; i++)); do echo "${hostSymbols[i % ${#hostSymbols[@]}]}"; done \
  > "$work/symbols"
before=$(cpuTicks)
"$korvane" quote --bus --site yahoo --format csv --file "$work/symbols" > /dev/null || true
after=$(cpuTicks)
settle
printf '%d Yahoo batches of 200: router CPU %d ms, router RSS after %s\n' "$batches" \
  $(((after - before) * 1000 / ticks)) "$(megabytes "$(status VmRSS)")"
