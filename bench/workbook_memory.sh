#!/usr/bin/env bash
# The figure of "A workbook's memory" in bench/README.md: the peak resident memory of one run
# written as a CSV file and the same run written as a workbook, at about 100,000 rows. The sample
# site lists PER_PAGE postings a result page (all the postings of most searches), so a plain run of
# every prefecture and the categories CATEGORIES visits them all; --pace-ms 0 on loopback.
#
#   bash bench/workbook_memory.sh [BUILD_DIR]   (default: build-perf beside this folder, Release)
#   CATEGORIES="0 11"    the categories by number (default: six of the first level, 0 11 21 30 39 46)
#   PER_PAGE=N           postings a result page lists (default 1000, the most the site takes)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build-perf}")
BIN=$BUILD/bin
read -r -a CATEGORIES <<<"${CATEGORIES:-0 11 21 30 39 46}"
PER_PAGE=${PER_PAGE:-1000}

[ -x /usr/bin/time ] || bash "$ROOT/scripts/install-deps.sh" time >/dev/null
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DTOVARO_BUILD_APP=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$BUILD" -j2 tovaro-cli tovaro-sample-site tovaro-db >/dev/null

WORK=$(mktemp -d /tmp/tovaro-workbook-memory.XXXXXX)
SITE_PID=
cleanup() {
    if [ -n "$SITE_PID" ]; then kill "$SITE_PID" 2>/dev/null || true; wait "$SITE_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/db"
cp "$BIN/db/tvo_data.db" "$WORK/db/"

"$BIN/tovaro-sample-site" --port 0 --db "$BIN/db/tvo_data.db" --per-page "$PER_PAGE" >"$WORK/site.addr" 2>/dev/null &
SITE_PID=$!
for _ in $(seq 100); do grep -q http "$WORK/site.addr" 2>/dev/null && break; sleep 0.1; done
BASE=$(head -n 1 "$WORK/site.addr")
ARGS=(--all-places)
for c in "${CATEGORIES[@]}"; do ARGS+=(--category "$c"); done

# One run into `out`; prints its line of the table.
run() {
    local name=$1 out=$2
    local began=$SECONDS
    LC_ALL=C /usr/bin/time -v -o "$WORK/time.txt" "$BIN/tovaro-cli" --out "$out" --app-dir "$WORK" --base-url "$BASE" \
        --pace-ms 0 "${ARGS[@]}" >/dev/null 2>"$WORK/stderr.txt" || true
    local seconds=$((SECONDS - began))
    local peak rows
    peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$WORK/time.txt")
    rows=$(grep -o '[0-9]* row(s)' "$WORK/stderr.txt" | head -n 1 | grep -o '[0-9]*' || echo "?")
    echo "| $name | $rows | $peak MB | $seconds s |"
}

echo "categories ${CATEGORIES[*]} x every prefecture, $PER_PAGE postings a page; $(uptime | sed 's/.*load average: /load average /')"
echo "| output | rows | peak resident memory | time |"
echo "|---|---|---|---|"
run CSV "$WORK/out.csv"
run workbook "$WORK/out.xlsx"
