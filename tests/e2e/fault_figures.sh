#!/usr/bin/env bash
# Fault runs of tovaro-cli measured side by side for two builds: what reached the sample site, how the
# run ended, how long it took, its peak resident memory and what it left in db/. Prints a Markdown
# table (the one in tests/e2e/README.md).
#
#   bash tests/e2e/fault_figures.sh [NEW_BIN [OLD_BIN]]
#
# NEW_BIN: a folder with tovaro-cli, tovaro-sample-site and db/tvo_data.db (default: build/bin).
# OLD_BIN: the same of an earlier build, or nothing for the new build alone. Only its tovaro-cli is
# used: both command lines are pointed at the NEW sample site, whose fault switches the old one lacks,
# so the same pages go wrong for both. The old command line must take --out, --app-dir, --base-url,
# --pace-ms, --place and --category; --retry-delay-ms is passed only where --help names it.
#
# Every run is one search (北海道, 飲食・フード) on a site with seed 1 and 8 postings a page, with no
# pause (--pace-ms 0) and no wait before a page is tried again (--retry-delay-ms 0, where known), under
# a 120 s time limit and a 4 GiB file-size limit (ulimit -f) that keep a run which would not end from
# filling the disk. Scenarios:
#   clean      no fault (the reference)
#   endless    the second posting's body never ends (chunked)
#   1 GB       the second posting's body is 1 GiB, its content past the first 32 MiB
#   dies       the site dies after 3 requests: the third posting's connection is dropped, every later
#              connection refused
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
NEW_BIN=$(realpath "${1:-$ROOT/build/bin}")
OLD_BIN=${2:+$(realpath "$2")}
LIMIT_S=120
FILE_LIMIT_KB=$((4 * 1024 * 1024))

for f in tovaro-cli tovaro-sample-site db/tvo_data.db; do
    [ -e "$NEW_BIN/$f" ] || { echo "no $NEW_BIN/$f" >&2; exit 66; }
done
[ -z "$OLD_BIN" ] || [ -x "$OLD_BIN/tovaro-cli" ] || { echo "no $OLD_BIN/tovaro-cli" >&2; exit 66; }
if [ ! -x /usr/bin/time ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q time >/dev/null
fi

WORK=$(mktemp -d /tmp/tovaro-fault-figures.XXXXXX)
SITE_PID=
cleanup() {
    if [ -n "$SITE_PID" ]; then kill "$SITE_PID" 2>/dev/null || true; wait "$SITE_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

SITE=(--seed 1 --max-postings 8)
SEARCH=(--place 北海道 --category 0)

# Starts the new sample site with the site arguments "$@" and a request log; sets BASE and SITE_PID.
start_site() {
    : >"$WORK/requests.log"
    "$NEW_BIN/tovaro-sample-site" --port 0 --db "$NEW_BIN/db/tvo_data.db" --truth "$WORK/truth.jsonl" \
        --request-log "$WORK/requests.log" "${SITE[@]}" "$@" >"$WORK/site.out" 2>/dev/null &
    SITE_PID=$!
    for _ in $(seq 100); do
        BASE=$(head -n 1 "$WORK/site.out" 2>/dev/null || true)
        case "$BASE" in http://*) return ;; esac
        sleep 0.05
    done
    echo "the sample site did not start" >&2
    exit 1
}

stop_site() {
    kill "$SITE_PID" 2>/dev/null || true
    wait "$SITE_PID" 2>/dev/null || true
    SITE_PID=
}

# One run of the tovaro-cli in folder $1 (the build called $2) against the site started with the
# arguments "$4"...; prints one table row for scenario $3.
measure() {
    local bin=$1 build=$2 label=$3
    shift 3
    local app="$WORK/app"
    rm -rf "$app" "$WORK/truth.jsonl"
    mkdir -p "$app/db"
    cp "$NEW_BIN/db/tvo_data.db" "$app/db/"
    start_site "$@"
    local extra=()
    if "$bin/tovaro-cli" --help 2>/dev/null | grep -q -- --retry-delay-ms; then extra=(--retry-delay-ms 0); fi
    local status=0
    (
        ulimit -f "$FILE_LIMIT_KB"
        exec timeout -s KILL "$LIMIT_S" /usr/bin/time -v -o "$WORK/time.txt" "$bin/tovaro-cli" --out "$app/out.csv" \
            --app-dir "$app" --base-url "$BASE" --pace-ms 0 "${extra[@]}" "${SEARCH[@]}"
    ) >/dev/null 2>"$WORK/stderr.txt" || status=$?
    stop_site
    local requests rows seconds peak_mb left how
    requests=$(wc -l <"$WORK/requests.log")
    rows=$(grep -a -c -E 'jobdetail/[0-9]+/"'$'\r''$' "$app/out.csv" 2>/dev/null || true)
    seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$WORK/time.txt" |
        awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.1f", s }')
    peak_mb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time.txt" | awk '{ printf "%.0f", $1 / 1024 }')
    left=$(cd "$app/db" && find . -mindepth 1 ! -name tvo_data.db -printf '%f (%s bytes) ' | sed 's/ $//')
    # How it ended, by its exit status: a signal (timeout's KILL, or SIGXFSZ at the file-size limit) shows
    # in time's report, the status of time itself being 128 + the signal.
    how=$(sed -n 's/.*Command terminated by signal \([0-9]*\).*/signal \1/p' "$WORK/time.txt")
    [ -n "$how" ] || how="exit $(sed -n 's/.*Exit status: //p' "$WORK/time.txt")"
    [ -s "$WORK/time.txt" ] || how="killed after ${LIMIT_S} s"
    [ -n "$seconds" ] || seconds=">$LIMIT_S"
    printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$build" \
        "$requests" "$how" "${rows:-0}" "$seconds" "${peak_mb:-?}" "${left:-nothing}"
    tail -n 1 "$WORK/stderr.txt" | cut -c1-160 | sed 's/^/    stderr: /' >&2
}

# The second posting of the clean run: the page the endless and 1 GB scenarios spoil.
start_site
rm -rf "$WORK/app" && mkdir -p "$WORK/app/db" && cp "$NEW_BIN/db/tvo_data.db" "$WORK/app/db/"
"$NEW_BIN/tovaro-cli" --out "$WORK/app/out.csv" --app-dir "$WORK/app" --base-url "$BASE" --pace-ms 0 \
    "${SEARCH[@]}" 2>/dev/null || true
stop_site
PAGE=$(head -n 1 "$WORK/truth.jsonl" | grep -o '"/[a-z-]*jobdetail/[0-9]*/"' | sed -n 2p | tr -d '"')
[ -n "$PAGE" ] || { echo "the clean run visited no second posting" >&2; exit 1; }

echo "| scenario | build | requests | ended | rows | time (s) | peak RSS (MiB) | left in db/ |"
echo "|---|---|---:|---|---:|---:|---:|---|"
# Each scenario with the new build, then the old one.
scenario() {
    measure "$NEW_BIN" new "$@"
    [ -z "$OLD_BIN" ] || measure "$OLD_BIN" old "$@"
}
scenario clean
scenario "endless body" --endless-path "$PAGE"
scenario "1 GB body" --big-path "$PAGE" --big-bytes 1073741824
scenario "site dies" --die-after 3
