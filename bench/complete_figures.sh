#!/usr/bin/env bash
# The figures of "Complete mode: what a large run costs" in bench/README.md: one run of PLACES x
# CATEGORY against the sample site's population (default options), plain and with --complete, on
# loopback with --pace-ms 0. For each: list pages and detail pages requested (the site's request
# log), rows written, and the share of the postings the site holds for the conditions (its ground
# truth: the "matches" of the searches the user chose) that the CSV holds.
#
#   bash bench/complete_figures.sh [BUILD_DIR]   (default: build beside this folder)
#   CATEGORY=NAME   the category (default 飲食・フード)
#   PLACES="A B"    the prefectures (default: 北海道 青森県 東京都 大阪府 沖縄県)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(realpath -m "${1:-$ROOT/build}")/bin
CATEGORY=${CATEGORY:-飲食・フード}
read -r -a PREFS <<<"${PLACES:-北海道 青森県 東京都 大阪府 沖縄県}"
ARGS=()
for p in "${PREFS[@]}"; do ARGS+=(--place "$p"); done
ARGS+=(--category "$CATEGORY")

WORK=$(mktemp -d /tmp/tovaro-complete.XXXXXX)
SITE_PID=
cleanup() {
    if [ -n "$SITE_PID" ]; then kill "$SITE_PID" 2>/dev/null || true; wait "$SITE_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/db"
cp "$BIN/db/tvo_data.db" "$WORK/db/"

# One run with the extra options "$@", against a fresh site; prints its line of the table.
run() {
    local name=$1
    shift
    rm -f "$WORK/truth.jsonl" "$WORK/requests.log" "$WORK/out.csv" "$WORK/site.addr"
    "$BIN/tovaro-sample-site" --port 0 --db "$BIN/db/tvo_data.db" --truth "$WORK/truth.jsonl" \
        --request-log "$WORK/requests.log" >"$WORK/site.addr" 2>/dev/null &
    SITE_PID=$!
    for _ in $(seq 100); do grep -q http "$WORK/site.addr" 2>/dev/null && break; sleep 0.1; done
    local base
    base=$(head -n 1 "$WORK/site.addr")
    local began=$SECONDS
    "$BIN/tovaro-cli" --out "$WORK/out.csv" --app-dir "$WORK" --base-url "$base" --pace-ms 0 \
        --report "$WORK/report.json" "${ARGS[@]}" "$@" >/dev/null 2>&1 || true
    local seconds=$((SECONDS - began))
    kill "$SITE_PID"
    wait "$SITE_PID" 2>/dev/null || true
    SITE_PID=
    python3 - "$name" "$base" "$seconds" "$WORK" <<'PY'
import csv, io, json, sys
name, base, seconds, work = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
report = json.load(open(f"{work}/report.json"))
chosen = {s["address"][len(base):] for s in report["searches"]}
held = set()
for line in open(f"{work}/truth.jsonl"):
    entry = json.loads(line)
    if entry["kind"] == "search" and entry["path"] in chosen:
        held.update(entry.get("matches", []))
paths = [line.split()[1] for line in open(f"{work}/requests.log")]
details = [p for p in paths if "jobdetail" in p]
lists = len(paths) - len(details)
rows = list(csv.reader(io.StringIO(open(f"{work}/out.csv", encoding="cp932", newline="").read())))[1:]
collected = {r[28][len(base):] for r in rows}
share = 100.0 * len(collected & held) / len(held) if held else 0
print(f"| {name} | {len(held)} | {lists} | {len(details)} | {len(set(details))} | {len(rows)} | "
      f"{share:.1f} % | {len(paths) / max(1, len(collected) + lists):.2f} | {seconds} s |")
PY
}

echo "conditions: ${PREFS[*]} x $CATEGORY; $(uptime | sed 's/.*load average: /load average /')"
echo "| run | postings held | list pages | detail pages | distinct | rows | coverage | downloads / (rows + list pages) | time |"
echo "|---|---|---|---|---|---|---|---|---|"
run plain
run "--complete" --complete
