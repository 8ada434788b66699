#!/usr/bin/env bash
# What a run costs beyond its pauses, side by side: tovaro-cli against the sample site, over plain
# http and https, directly on loopback and through bench/slow_link.py (a link of RATE_MBIT and
# DELAY_MS each way), for
#   (a) the former behaviour: a tovaro-cli built from BASE_REV (a new connection per download, the
#       page's work after the pause),
#   (b) one connection per run, the work inside the pause,
#   (c) (b) with --compressed.
# All runs go at once, each with its own site and link, so that they share the machine's state.
# Per run: requests, TCP connections (the site's --connection-log), the mean gap between two
# requests and the run's wall time, each against the pauses, and the bytes per page that came down
# the link.
#
#   bash bench/link_bench.sh [BUILD_DIR]    (default: build beside this folder)
#   PLACES=40 PAGE_KB=440 PACE_MS=1000 RATE_MBIT=16 DELAY_MS=20 BASE_REV=<commit> bash bench/link_bench.sh
#   KEEP_WORK=1 ...                         (keeps the runs' files and says where)
#
# The former tovaro-cli is built once into BUILD_DIR-base (Release, from `git archive BASE_REV`). It
# cannot be told to trust the site's certificate, so for https it runs in a mount namespace of its
# own in which the system's CA bundle has the certificate appended (needs root; `unshare -m`).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin
PLACES=${PLACES:-40}
PAGE_KB=${PAGE_KB:-440} # the site's pages are about this size
PACE_MS=${PACE_MS:-1000}
RATE_MBIT=${RATE_MBIT:-16}
DELAY_MS=${DELAY_MS:-20}
BASE_REV=${BASE_REV:-9da8ebb}
CERT=$ROOT/tests/unit/download/selfsigned.crt
KEY=$ROOT/tests/unit/download/selfsigned.key
SYSTEM_BUNDLE=/etc/ssl/certs/ca-certificates.crt

BASE_BUILD=$BUILD-base
if [ ! -x "$BASE_BUILD/out/bin/tovaro-cli" ]; then
    rm -rf "$BASE_BUILD/src"
    mkdir -p "$BASE_BUILD/src"
    git -C "$ROOT" archive "$BASE_REV" | tar -x -C "$BASE_BUILD/src"
    cmake -S "$BASE_BUILD/src" -B "$BASE_BUILD/out" -G Ninja -DTOVARO_BUILD_APP=OFF -DCMAKE_BUILD_TYPE=Release \
        -DTOVARO_WERROR=OFF >/dev/null
    ninja -C "$BASE_BUILD/out" -j2 tovaro-cli >/dev/null
fi
BASE_CLI=$BASE_BUILD/out/bin/tovaro-cli

# Searches of the first PLACES prefectures, one category: with seed 1 and 8 postings at most per
# result page, 40 of them make 250 downloads (40 result pages, 210 detail pages).
PREFS=(北海道 青森県 岩手県 宮城県 秋田県 山形県 福島県 茨城県 栃木県 群馬県 埼玉県 千葉県 東京都 神奈川県
       新潟県 富山県 石川県 福井県 山梨県 長野県 岐阜県 静岡県 愛知県 三重県 滋賀県 京都府 大阪府 兵庫県
       奈良県 和歌山県 鳥取県 島根県 岡山県 広島県 山口県 徳島県 香川県 愛媛県 高知県 福岡県)
PLACE_ARGS=()
for place in "${PREFS[@]:0:$PLACES}"; do PLACE_ARGS+=(--place "$place"); done

WORK=$(mktemp -d /tmp/tovaro-link.XXXXXX)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -z "${KEEP_WORK:-}" ]; then rm -rf "$WORK"; else echo "kept $WORK"; fi
}
trap cleanup EXIT
cat "$SYSTEM_BUNDLE" "$CERT" >"$WORK/bundle.pem"

# wait_line FILE: the first line of FILE once it is there (10 s at most).
wait_line() {
    for _ in $(seq 200); do
        [ -s "$1" ] && head -n1 "$1" && return 0
        sleep 0.05
    done
    echo "no line in $1" >&2
    exit 1
}

# run NAME SCHEME LINK MODE: one site, one link (or none), one tovaro-cli run, in the background.
run() {
    local name=$1 scheme=$2 link=$3 mode=$4 dir=$WORK/$1
    mkdir -p "$dir/app/db"
    cp "$BIN/db/tvo_data.db" "$dir/app/db/"
    local site_args=(--port 0 --seed 1 --max-postings 8 --pages-total 8 --page-kb "$PAGE_KB"
        --request-log "$dir/requests.log" --connection-log "$dir/connections.log")
    if [ "$scheme" = https ]; then site_args+=(--tls-cert "$CERT" --tls-key "$KEY"); fi
    "$BIN/tovaro-sample-site" "${site_args[@]}" >"$dir/site.addr" 2>/dev/null &
    PIDS+=($!)
    local url port
    url=$(wait_line "$dir/site.addr")
    if [ "$link" = slow ]; then
        python3 "$ROOT/bench/slow_link.py" --target "${url##*:}" --rate-mbit "$RATE_MBIT" --delay-ms "$DELAY_MS" \
            --stats "$dir/link.stats" >"$dir/link.port" &
        PIDS+=($!)
        echo $! >"$dir/link.pid"
        port=$(wait_line "$dir/link.port")
        url=$scheme://127.0.0.1:$port
    fi
    local args=(--out "$dir/out.csv" --app-dir "$dir/app" --base-url "$url" --pace-ms "$PACE_MS"
        "${PLACE_ARGS[@]}" --category 0)
    local cli=("$BIN/tovaro-cli")
    case $mode in
    a)
        cli=("$BASE_CLI")
        if [ "$scheme" = https ]; then
            cli=(unshare -m sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$WORK/bundle.pem"
                "$SYSTEM_BUNDLE" "$BASE_CLI")
        fi
        ;;
    b) if [ "$scheme" = https ]; then args+=(--ca-file "$CERT"); fi ;;
    c)
        args+=(--compressed)
        if [ "$scheme" = https ]; then args+=(--ca-file "$CERT"); fi
        ;;
    esac
    (
        t0=$(date +%s%N)
        "${cli[@]}" "${args[@]}" 2>"$dir/cli.err" || echo "exit $?" >>"$dir/cli.err"
        t1=$(date +%s%N)
        echo $(((t1 - t0) / 1000)) >"$dir/wall.us"
    ) &
    echo $! >"$dir/cli.pid"
}

NAMES=()
for scheme in http https; do
    for link in loopback slow; do
        for mode in a b c; do
            NAMES+=("$scheme-$link-$mode")
            run "$scheme-$link-$mode" "$scheme" "$link" "$mode"
        done
    done
done
echo "${#NAMES[@]} runs of $PLACES searches each at once, pages of $PAGE_KB KB, pause $PACE_MS ms; slow link $RATE_MBIT Mbit/s," \
    "$DELAY_MS ms each way   [$(uptime | sed 's/.*load average: /load average /')]"
for name in "${NAMES[@]}"; do
    wait "$(cat "$WORK/$name/cli.pid")"
    if [ -f "$WORK/$name/link.pid" ]; then kill "$(cat "$WORK/$name/link.pid")"; fi
done
sleep 0.5

printf '%-18s %8s %11s %12s %12s %14s %s\n' run requests connections 'gap/pause' 'wall/pauses' 'bytes/page' tovaro-cli
for name in "${NAMES[@]}"; do
    dir=$WORK/$name
    stats=$dir/link.stats
    awk -v name="$name" -v pace="$PACE_MS" -v wall_us="$(cat "$dir/wall.us")" \
        -v conns="$(wc -l <"$dir/connections.log")" \
        -v down="$( [ -f "$stats" ] && awk '/^down/ { print $2 }' "$stats" || echo -)" \
        -v status="$(grep -o 'exit [0-9]*' "$dir/cli.err" || echo 'exit 0')" '
        NR == 1 { first = $1 } { last = $1; n++ }
        END {
            gap = (last - first) / ((n - 1) * pace * 1000)
            wall = wall_us / (n * pace * 1000)
            per = down == "-" ? "-" : sprintf("%d", down / n)
            printf "%-18s %8d %11d %12.5f %12.5f %14s %s\n", name, n, conns, gap, wall, per, status
        }' "$dir/requests.log"
done
echo "gap/pause: (last request - first request) / ((requests - 1) x pause), from the site's request log"
echo "wall/pauses: tovaro-cli's wall time (start to exit) / (requests x pause)"
