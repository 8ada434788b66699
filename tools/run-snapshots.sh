#!/usr/bin/env bash
# Runs a fixed set of tovaro-cli runs against tovaro-sample-site and keeps what a user, a file and the
# site see of each: the CSV bytes, the exit status, stderr, the reports and the site's request log.
# Times and the site's port are replaced by fixed words, so two snapshots of the same behaviour are
# byte for byte equal. A refactoring is checked by a snapshot before and one after:
#   tools/run-snapshots.sh build /tmp/before      # on the old commit
#   tools/run-snapshots.sh build /tmp/after       # on the new one
#   diff -r /tmp/before /tmp/after
set -euo pipefail
build=$(realpath "${1:?usage: $0 BUILD_DIR OUT_DIR}")
out=${2:?usage: $0 BUILD_DIR OUT_DIR}
rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")
work=$(mktemp -d)
trap 'kill "$site_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
site_pid=

# Conditions of every run: three places and two categories, six searches.
conditions=(--place 北海道 --place 青森県 --place 岩手県 --category 0 --category 販売)

# Starts the site with its extra switches; sets $base.
start_site() {
  : >"$work/requests.log"
  "$build/bin/tovaro-sample-site" --db "$build/bin/db/tvo_data.db" --seed 11 --max-postings 4 \
    --request-log "$work/requests.log" "$@" >"$work/site.out" 2>/dev/null &
  site_pid=$!
  for _ in $(seq 100); do
    base=$(head -n1 "$work/site.out" 2>/dev/null || true)
    [ -n "$base" ] && return 0
    sleep 0.05
  done
  echo "the site did not start" >&2
  exit 1
}

stop_site() {
  kill "$site_pid" 2>/dev/null || true
  wait "$site_pid" 2>/dev/null || true
}

# A fresh program folder for run $1.
app_dir() {
  rm -rf "$work/app"
  mkdir -p "$work/app/db"
  cp "$build/bin/db/tvo_data.db" "$work/app/db/"
}

# Normalises times, durations and the site's address in a file.
normalise() {
  sed -E -e "s#$base#BASE#g" -e "s#$work#WORK#g" -e 's/port [0-9]+/port PORT/g' \
    -e 's/^C base=[0-9a-f]+(.*) [0-9a-f]{8}$/C base=HEX\1 SUM/' -e 's/[0-9]+:[0-9]{2}:[0-9]{2}/H:MM:SS/g' \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2}/TIME/g' \
    -e 's/"(seconds|durationSeconds)": ?[0-9.]+/"\1":N/g' -e 's/所要時間: [0-9時間分秒]+/所要時間: N/g' \
    -e 's/[0-9]+秒/N秒/g' "$1"
}

# Keeps run $1's results: its exit status $2, stderr, CSV, journal, reports and the request log.
keep() {
  local name=$1 dir="$out/$1"
  mkdir -p "$dir"
  echo "$2" >"$dir/status"
  normalise "$work/stderr" >"$dir/stderr"
  [ -f "$work/app/out.csv" ] && normalise "$work/app/out.csv" >"$dir/out.csv"
  [ -f "$work/app/out.csv.resume" ] && normalise "$work/app/out.csv.resume" >"$dir/journal"
  for r in "$work"/report.*; do
    [ -f "$r" ] && normalise "$r" >"$dir/$(basename "$r")"
  done
  rm -f "$work"/report.*
  cut -d' ' -f2- "$work/requests.log" >"$dir/requests"
  : >"$work/requests.log"
  true
}

cli() {
  local status=0
  "$build/bin/tovaro-cli" --app-dir "$work/app" --base-url "$base" --out "$work/app/out.csv" "$@" \
    2>"$work/stderr" || status=$?
  echo $status
}

# A default run: the default pause (shortened only as a loopback address allows) and retries.
start_site --shared-postings 0.5
app_dir
keep default "$(cli "${conditions[@]}" --pace-ms 0 --report "$work/report.json" --report "$work/report.html")"
keep unique "$(cli "${conditions[@]}" --pace-ms 0 --unique)"
cp "$work/app/out.csv" "$work/known.csv"
keep skip-known "$(cli "${conditions[@]}" --pace-ms 0 --skip-known "$work/known.csv")"
keep nothing-found "$(cli --place 東京都 --category 0 --word ZZZZZZZZZZ --pace-ms 0)"
stop_site

# Faults: 500s and dropped connections (failed pages), and 503s that a retry gets past.
start_site --fail-rate 0.1 --reset-rate 0.05
app_dir
keep faults "$(cli "${conditions[@]}" --pace-ms 0 --retry-delay-ms 0 --report "$work/report.json")"
stop_site
start_site --busy-rate 0.3 --retry-after 0
app_dir
keep busy "$(cli "${conditions[@]}" --pace-ms 0 --retry-delay-ms 0)"
stop_site
start_site --die-after 10
app_dir
keep site-dies "$(cli "${conditions[@]}" --pace-ms 0 --retry-delay-ms 0)"
stop_site
app_dir
base=http://127.0.0.1:9
keep unreachable "$(cli "${conditions[@]}" --pace-ms 0 --retry-delay-ms 0)"

# A stop during a stalled page, then --resume.
start_site --stall-path /jobdetail/ --stall-ms 300
app_dir
"$build/bin/tovaro-cli" --app-dir "$work/app" --base-url "$base" --out "$work/app/out.csv" "${conditions[@]}" \
  --pace-ms 0 2>"$work/stderr" &
cli_pid=$!
for _ in $(seq 400); do
  [ "$(grep -c /jobdetail/ "$work/requests.log" || true)" -ge 5 ] && break
  sleep 0.01
done
kill -INT "$cli_pid"
status=0
wait "$cli_pid" || status=$?
keep stopped "$status"
keep resumed "$(cli "${conditions[@]}" --pace-ms 0 --resume)"
stop_site

# Bad arguments and an output that cannot be written.
app_dir
base=http://127.0.0.1:9
keep bad-place "$(cli --place Nowhere --category 0)"
status=0
"$build/bin/tovaro-cli" --app-dir "$work/app" --base-url "$base" --out /dev/full --place 北海道 --category 0 \
  2>"$work/stderr" || status=$?
keep output-full "$status"
echo "snapshots in $out"
