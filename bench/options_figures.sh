#!/usr/bin/env bash
# The figures of "Leaving postings out, and the journal's cost" in bench/README.md, in one run:
#   1. the journal's cost per row: tovaro-cli of this tree against the last commit without the journal
#      (OLD_COMMIT, built in a temporary worktree, command line only), 40 searches and 210 postings on
#      loopback with --pace-ms 0, REPEAT runs of each, alternating; the median wall times, their
#      difference per row and as a share of the 1000 ms pause that follows every download;
#   2. the downloads --unique saves on a run whose searches share postings (--shared-postings 0.5);
#   3. a re-run after the site added two postings a search (--new-postings 2): plain, and with
#      --skip-known of the first run's file.
# The output files go to a folder on the disk under /tmp, so the journal's fdatasync is a real one.
#
#   bash bench/options_figures.sh [BUILD_DIR]   (default: build-options beside this folder)
#   REPEAT=N          runs of each build for step 1 (default 9, at least 3)
#   OLD_COMMIT=REV    the build without the journal (default: the parent of the commit that added it)
#   OLD_BIN=DIR       a folder holding that build's tovaro-cli: no worktree is made
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build-options}")
BIN=$BUILD/bin
REPEAT=${REPEAT:-9}
if ! [[ "$REPEAT" =~ ^[0-9]+$ ]] || [ "$REPEAT" -lt 3 ]; then
    echo "REPEAT must be a whole number of at least 3, not '$REPEAT'" >&2
    exit 64
fi
JOURNAL_COMMIT=$(git -C "$ROOT" log --format=%h --diff-filter=A -- crawl/run_journal.cpp | tail -n 1)
OLD_COMMIT=${OLD_COMMIT:-$JOURNAL_COMMIT^}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DTOVARO_BUILD_APP=OFF >/dev/null
ninja -C "$BUILD" -j2 tovaro-cli tovaro-sample-site tovaro-db >/dev/null

WORK=$(mktemp -d /tmp/tovaro-options.XXXXXX)
WORKTREE=
SITE_PID=
cleanup() {
    if [ -n "$SITE_PID" ]; then kill "$SITE_PID" 2>/dev/null || true; wait "$SITE_PID" 2>/dev/null || true; fi
    if [ -n "$WORKTREE" ]; then git -C "$ROOT" worktree remove --force "$WORKTREE" || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

if [ -z "${OLD_BIN:-}" ]; then
    WORKTREE=$WORK/before-journal
    git -C "$ROOT" worktree add --detach "$WORKTREE" "$OLD_COMMIT" >/dev/null 2>&1
    # The same build type as BUILD, so that the two differ by their code only.
    TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
    cmake -S "$WORKTREE" -B "$WORKTREE/build" -G Ninja -DCMAKE_BUILD_TYPE="$TYPE" -DTOVARO_BUILD_APP=OFF \
        -DTOVARO_BUILD_TESTS=OFF -DTOVARO_BUILD_BENCH=OFF >/dev/null
    ninja -C "$WORKTREE/build" -j2 tovaro-cli >/dev/null
    OLD_BIN=$WORKTREE/build/bin
fi

load() { uptime | sed 's/.*load average: /load average /'; }

# The first 40 prefectures, in list order.
PREFS=(北海道 青森県 岩手県 宮城県 秋田県 山形県 福島県 茨城県 栃木県 群馬県 埼玉県 千葉県 東京都 神奈川県
       新潟県 富山県 石川県 福井県 山梨県 長野県 岐阜県 静岡県 愛知県 三重県 滋賀県 京都府 大阪府 兵庫県
       奈良県 和歌山県 鳥取県 島根県 岡山県 広島県 山口県 徳島県 香川県 愛媛県 高知県 福岡県)
PLACES=()
for p in "${PREFS[@]}"; do PLACES+=(--place "$p"); done
SEARCH=("${PLACES[@]}" --category 0)

APP=$WORK/app
mkdir -p "$APP/db"
cp "$BIN/db/tvo_data.db" "$APP/db/"

# start_site [PORT] [more options]: the sample site with a fresh truth file; sets SITE_PID and BASE.
# Every result page reports a total of 8 and lists 2 to 8 postings (seed 1: the same pages every time).
start_site() {
    local port=$1
    shift
    rm -f "$WORK/truth.jsonl"
    : >"$WORK/site.addr"
    "$BIN/tovaro-sample-site" --port "$port" --db "$BIN/db/tvo_data.db" --seed 1 --max-postings 8 \
        --pages-total 8 --truth "$WORK/truth.jsonl" "$@" >>"$WORK/site.addr" 2>/dev/null &
    SITE_PID=$!
    for _ in $(seq 200); do
        BASE=$(head -n 1 "$WORK/site.addr")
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

# cli BIN OUT [options]: one run on the current site, no pause; its stderr in $WORK/stderr.txt.
cli() {
    local bin=$1 out=$2
    shift 2
    "$bin/tovaro-cli" --out "$out" --app-dir "$APP" --base-url "$BASE" --pace-ms 0 --retry-delay-ms 0 \
        "${SEARCH[@]}" "$@" >/dev/null 2>"$WORK/stderr.txt"
}

# Pages the site served since it started: list pages, then posting pages.
served() {
    printf '%s %s' "$(grep -c '"kind":"search"' "$WORK/truth.jsonl")" \
        "$(grep -c -E '"kind":"(hw-)?detail"' "$WORK/truth.jsonl")"
}

rows_of() { echo $(($(grep -a -c $'\r$' "$1") - 1)); }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# --- 1. the journal's cost per row -------------------------------------------------------------------
echo "## 1. the journal's cost per row ($(load))"
echo "old build: $(git -C "$ROOT" rev-parse --short "$OLD_COMMIT") (before $JOURNAL_COMMIT)," \
    "new: $(git -C "$ROOT" rev-parse --short HEAD)"
start_site 0
: >"$WORK/new.ms"
: >"$WORK/old.ms"
for ((i = 0; i < REPEAT; i++)); do
    for build in new old; do
        bin=$BIN
        [ "$build" = old ] && bin=$OLD_BIN
        rm -f "$WORK/out.csv" "$WORK/out.csv.resume"
        start_ns=$(date +%s%N)
        cli "$bin" "$WORK/out.csv"
        echo $((($(date +%s%N) - start_ns) / 1000)) >>"$WORK/$build.ms"
    done
done
stop_site
ROWS=$(rows_of "$WORK/out.csv")
NEW_US=$(median <"$WORK/new.ms")
OLD_US=$(median <"$WORK/old.ms")
echo "| build | runs | median wall time | rows |"
echo "|---|---:|---:|---:|"
awk -v n="$NEW_US" -v o="$OLD_US" -v r="$ROWS" -v k="$REPEAT" 'BEGIN {
    printf "| with the journal | %d | %.1f ms | %d |\n", k, n / 1000, r
    printf "| before the journal | %d | %.1f ms | %d |\n", k, o / 1000, r
    printf "journal: %+.3f ms per row = %+.3f %% of the 1000 ms pause\n", (n - o) / r / 1000, (n - o) / r / 10000
}'
printf 'all runs, ms (new): %s\n' "$(awk '{ printf "%.0f ", $1 / 1000 }' "$WORK/new.ms")"
printf 'all runs, ms (old): %s\n' "$(awk '{ printf "%.0f ", $1 / 1000 }' "$WORK/old.ms")"

# --- 2. --unique on searches that share postings ---------------------------------------------------
echo
echo "## 2. --unique, half of the listed links from a pool of 12 ($(load))"
echo "| run | list pages | posting pages | downloads | rows |"
echo "|---|---:|---:|---:|---:|"
for mode in plain unique; do
    start_site 0 --shared-postings 0.5
    rm -f "$WORK/out.csv"
    if [ "$mode" = unique ]; then cli "$BIN" "$WORK/out.csv" --unique; else cli "$BIN" "$WORK/out.csv"; fi
    stop_site
    read -r lists postings <<<"$(served)"
    echo "| $mode | $lists | $postings | $((lists + postings)) | $(rows_of "$WORK/out.csv") |"
done
grep 'left out' "$WORK/stderr.txt" || true

# --- 3. a re-run after the site added postings -----------------------------------------------------
echo
echo "## 3. re-run after the site added 2 postings a search ($(load))"
echo "| run | list pages | posting pages | downloads | rows |"
echo "|---|---:|---:|---:|---:|"
start_site 0
PORT=${BASE##*:}
cli "$BIN" "$WORK/first.csv"
stop_site
read -r lists postings <<<"$(served)"
echo "| first run | $lists | $postings | $((lists + postings)) | $(rows_of "$WORK/first.csv") |"
for mode in plain skip-known; do
    start_site "$PORT" --new-postings 2
    rm -f "$WORK/out.csv"
    if [ "$mode" = skip-known ]; then
        cli "$BIN" "$WORK/out.csv" --skip-known "$WORK/first.csv"
    else
        cli "$BIN" "$WORK/out.csv"
    fi
    stop_site
    read -r lists postings <<<"$(served)"
    echo "| re-run, $mode | $lists | $postings | $((lists + postings)) | $(rows_of "$WORK/out.csv") |"
done
grep 'left out' "$WORK/stderr.txt" || true
