#!/usr/bin/env bash
# Measures the performance figures of bench/README.md side by side, in one run:
#   1. per-page work: tovaro_bench medians (limit: under 1 ms for the ordinary page);
#   2. whole-run overhead: tovaro-cli, 40 searches and 210 postings, the real 1000 ms pause, against the
#      sample site (limit: at most 1 % over downloads x 1000 ms + the site's own serving time; ~4 minutes);
#   3. memory: peak resident memory of tovaro-cli, 120, 1,010 and 2,370 postings on loopback, no pause
#      (limit: under 30 MB, and not growing with the number of postings);
#   4. window: process start to a ready window (settings restored, first paint) with the shipped
#      database, offscreen and under Xvfb (limit: under 500 ms).
# Each section prints the machine's load average beside its figure.
#
# In a build folder configured without the window (TOVARO_BUILD_APP=OFF), section 4 says it is skipped.
#
#   bash bench/measure.sh [BUILD_DIR]      (default: build-perf beside this folder; Release)
#   SKIP_OVERHEAD=1 bash bench/measure.sh  (leaves out the 4-minute run; 1, yes or true; 0, no or false keep it)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-perf}
BIN=$BUILD/bin
REPEAT=${REPEAT:-10}
# One repetition gives no median line to read.
if ! [[ "$REPEAT" =~ ^[0-9]+$ ]] || [ "$REPEAT" -lt 2 ]; then
    echo "REPEAT must be a whole number of at least 2, not '$REPEAT'" >&2
    exit 64
fi

case "${SKIP_OVERHEAD:-}" in
1 | [Yy][Ee][Ss] | [Tt][Rr][Uu][Ee]) SKIP_OVERHEAD=1 ;;
"" | 0 | [Nn][Oo] | [Ff][Aa][Ll][Ss][Ee]) SKIP_OVERHEAD=0 ;;
*)
    echo "SKIP_OVERHEAD must be 1, yes or true (skip the whole-run step) or 0, no or false, not '$SKIP_OVERHEAD'" >&2
    exit 64
    ;;
esac

if [ ! -x /usr/bin/time ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q time >/dev/null
fi
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# The window benchmark exists only in a build configured with the window (TOVARO_BUILD_APP, the default).
TARGETS=(tovaro_bench tovaro-cli tovaro-sample-site tovaro-db)
HAVE_WINDOW=0
if ninja -C "$BUILD" -t targets all | grep '^tovaro_window_bench:' >/dev/null; then
    HAVE_WINDOW=1
    TARGETS+=(tovaro_window_bench)
fi
ninja -C "$BUILD" -j2 "${TARGETS[@]}" >/dev/null

WORK=$(mktemp -d /tmp/tovaro-measure.XXXXXX)
SITE_PID=
cleanup() {
    if [ -n "$SITE_PID" ]; then kill "$SITE_PID" 2>/dev/null || true; wait "$SITE_PID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

load() { uptime | sed 's/.*load average: /load average /'; }
now_ns() { date +%s%N; }

# The first 40 prefectures, in list order.
PREFS=(北海道 青森県 岩手県 宮城県 秋田県 山形県 福島県 茨城県 栃木県 群馬県 埼玉県 千葉県 東京都 神奈川県
       新潟県 富山県 石川県 福井県 山梨県 長野県 岐阜県 静岡県 愛知県 三重県 滋賀県 京都府 大阪府 兵庫県
       奈良県 和歌山県 鳥取県 島根県 岡山県 広島県 山口県 徳島県 香川県 愛媛県 高知県 福岡県)
CATEGORIES=(--category 飲食・フード --category 販売 --category 接客・サービス --category 事務・オフィス --category 営業
            --category コールセンター --category 軽作業・物流 --category 製造・工場 --category ドライバー・配送 --category 医療)

# A program folder with the shipped reference database and no settings (so the pause is 1000 ms).
make_app_dir() {
    rm -rf "$1"
    mkdir -p "$1/db"
    cp "$BIN/db/tvo_data.db" "$1/db/"
}

# start_site TRUTH [more options]: the sample site in the background; sets SITE_PID and SITE_URL.
start_site() {
    local truth=$1
    shift
    rm -f "$truth"
    # Emptied here, not by the site's redirection: that happens in the background and may come after
    # the wait below has read the address of the site started before.
    : >"$WORK/site.addr"
    # Every result page reports a total of 8 and lists 2 to 8 postings (seed 1: the same pages every time).
    "$BIN/tovaro-sample-site" --port 0 --seed 1 --max-postings 8 --pages-total 8 \
        --truth "$truth" "$@" >>"$WORK/site.addr" &
    SITE_PID=$!
    for _ in $(seq 200); do
        [ "$(wc -l <"$WORK/site.addr")" -ge 1 ] && break
        sleep 0.05
    done
    SITE_URL=$(head -n1 "$WORK/site.addr")
    if [ -z "$SITE_URL" ]; then
        echo "the sample site did not start within 10 s" >&2
        exit 1
    fi
}

stop_site() {
    kill "$SITE_PID"
    wait "$SITE_PID" 2>/dev/null || true
    SITE_PID=
}

# place_args N: --place for the first N prefectures.
place_args() {
    local i
    for ((i = 0; i < $1; i++)); do printf -- '--place\n%s\n' "${PREFS[$i]}"; done
}

echo "== tovaro performance figures, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -r)"

# ---------------------------------------------------------------------------------------------
echo
echo "== 1. per-page work (tovaro_bench, $REPEAT repetitions, median)   [$(load)]"
"$BIN/tovaro_bench" --benchmark_repetitions="$REPEAT" --benchmark_report_aggregates_only=true \
    --benchmark_format=console 2>/dev/null | grep -E '^(BM_[A-Za-z]+_median)' |
    awk 'function ms(v, u) { return u == "ns" ? v / 1e6 : (u == "us" ? v / 1e3 : v) }
         { printf "%-28s wall %7.3f ms   cpu %7.3f ms\n", $1, ms($2, $3), ms($4, $5) }'
echo "   limit: BM_OrdinaryDetailPage under 1 ms   [$(load)]"
# Where the rest goes: the same page with the allocator keeping freed memory instead of handing it
# back to the kernel after every page (the difference is page faults on memory taken again).
GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864:glibc.malloc.mmap_threshold=33554432 \
    "$BIN/tovaro_bench" --benchmark_filter=Ordinary --benchmark_repetitions="$REPEAT" \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median' |
    awk 'function ms(v, u) { return u == "ns" ? v / 1e6 : (u == "us" ? v / 1e3 : v) }
         { printf "%-28s wall %7.3f ms   cpu %7.3f ms   (malloc keeping freed memory)\n", $1, ms($2, $3), ms($4, $5) }'

# ---------------------------------------------------------------------------------------------
echo
if [ "$SKIP_OVERHEAD" = 1 ]; then
    echo "== 2. whole-run overhead: skipped (SKIP_OVERHEAD=1)"
else
    echo "== 2. whole-run overhead: 40 searches, real 1000 ms pause   [$(load)]"
    APP=$WORK/overhead
    make_app_dir "$APP"
    start_site "$APP/truth.jsonl" --serve-log "$APP/serve.log"
    mapfile -t places < <(place_args 40)
    t0=$(now_ns)
    "$BIN/tovaro-cli" --out "$APP/out.csv" --app-dir "$APP" --base-url "$SITE_URL" "${places[@]}" --category 0 \
        2>"$APP/cli.err"
    t1=$(now_ns)
    stop_site
    downloads=$(grep -c '"kind"' "$APP/truth.jsonl")
    details=$(grep -c '"kind":"\(hw-\)\?detail"' "$APP/truth.jsonl")
    serve_us=$(awk '{ s += $1 } END { print s }' "$APP/serve.log")
    awk -v wall_ns=$((t1 - t0)) -v n="$downloads" -v d="$details" -v serve_us="$serve_us" 'BEGIN {
        wall = wall_ns / 1e9; serve = serve_us / 1e6; base = n * 1.0 + serve
        printf "   postings %d, downloads %d (search + detail lines of the truth)\n", d, n
        printf "   run wall time %.3f s; downloads x 1000 ms = %d s; site serving time %.3f s\n", wall, n, serve
        printf "   overhead %.3f s = %.3f %% (limit 1 %%)\n", wall - base, (wall - base) / base * 100
    }'
    echo "   [$(load)]"
fi

# ---------------------------------------------------------------------------------------------
echo
echo "== 3. peak resident memory of tovaro-cli, no pause on loopback   [$(load)]"
# places x categories: 5 x 5, 40 x 5, all 47 x 10
for run in "5 10" "40 10" "47 20"; do
    read -r n c <<<"$run"
    APP=$WORK/memory$n
    make_app_dir "$APP"
    start_site "$APP/truth.jsonl"
    if [ "$n" = 47 ]; then places=(--all-places); else mapfile -t places < <(place_args "$n"); fi
    /usr/bin/time -v -o "$APP/time.txt" "$BIN/tovaro-cli" --out "$APP/out.csv" --app-dir "$APP" \
        --base-url "$SITE_URL" --pace-ms 0 "${places[@]}" "${CATEGORIES[@]:0:$c}" 2>/dev/null
    stop_site
    rows=$(($(grep -c $'\r$' "$APP/out.csv") - 1))
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$APP/time.txt")
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$APP/time.txt")
    printf "   %5d postings: peak RSS %6.1f MB (%d KB), wall %s   [%s]\n" "$rows" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" \
        "$rss" "$wall" "$(load)"
done
echo "   limit: under 30 MB, not growing from 100 to 1,000 postings"

# ---------------------------------------------------------------------------------------------
echo
if [ "$HAVE_WINDOW" = 0 ]; then
    echo "== 4. window: skipped, $BUILD is configured without the window (TOVARO_BUILD_APP=OFF)"
    exit 0
fi
echo "== 4. window: process start to ready (settings restored, first paint), $REPEAT starts, median"
APP=$WORK/window
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
window_runs() { # $1: platform label; runs tovaro_window_bench REPEAT times and prints the median
    local out=$WORK/window-$1.txt i
    : >"$out"
    for ((i = 0; i < REPEAT; i++)); do
        "$BIN/tovaro_window_bench" "$APP" 2>/dev/null >>"$out"
    done
    printf "   %-26s ready %6.1f ms (from main %5.1f ms; first start %6.1f ms)   [%s]\n" "$2" \
        "$(awk '{ print $2 }' "$out" | median)" "$(awk '{ print $4 }' "$out" | median)" \
        "$(head -n1 "$out" | awk '{ print $2 }')" "$(load)"
}
XVFB_PID=
if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/xvfb.display" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$WORK/xvfb.display" ] && break
        sleep 0.05
    done
fi
for settings in saved none; do
    if [ $settings = saved ]; then
        "$BIN/tovaro_window_bench" --prepare "$APP"
    else
        "$BIN/tovaro_window_bench" --prepare "$APP" --no-settings
    fi
    QT_QPA_PLATFORM=offscreen window_runs offscreen "offscreen, settings $settings"
    if [ -n "$XVFB_PID" ]; then
        QT_QPA_PLATFORM=xcb DISPLAY=:$(head -n1 "$WORK/xvfb.display") window_runs xvfb "Xvfb, settings $settings"
    fi
done
if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID"; wait "$XVFB_PID" 2>/dev/null || true; fi
echo "   limit: under 500 ms"
