#!/usr/bin/env bash
# Builds everything, starts the bundled sample site and opens the window against it (offline demo).
# Without a display, runs a demo search with tovaro-cli instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

bin=build/bin
demo=build/demo
mkdir -p "$demo/db"
cp -f "$bin/tovaro-cli" "$bin/db/tvo_data.db" "$demo/" 2>/dev/null || true
mv -f "$demo/tvo_data.db" "$demo/db/tvo_data.db"
[ -x "$bin/tovaro" ] && cp -f "$bin/tovaro" "$demo/"

# The sample site on a free loopback port; its first line of output is its address.
site_log=$(mktemp)
"$bin/tovaro-sample-site" --port 0 --db "$bin/db/tvo_data.db" >"$site_log" 2>&1 &
site_pid=$!
trap 'kill "$site_pid" 2>/dev/null || true; rm -f "$site_log"' EXIT
for _ in $(seq 100); do
  base=$(head -n 1 "$site_log" | grep -o 'http://[0-9.:]*' || true)
  [ -n "$base" ] && break
  sleep 0.1
done
[ -n "${base:-}" ] || { echo "the sample site did not start:"; cat "$site_log"; exit 1; }
echo "sample site: $base"

# The demo copy reads the site's address from its own settings file; the real one is left alone.
ini="$demo/db/tvo.ini"
if [ -f "$ini" ] && grep -q '^\[Site\]' "$ini"; then
  sed -i "s#^BaseUrl=.*#BaseUrl=$base#" "$ini"
else
  printf '[Site]\r\nBaseUrl=%s\r\nPaceMs=300\r\n' "$base" >>"$ini"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$demo/tovaro" ]; then
  "$demo/tovaro"
else
  echo "no display: running a demo search with tovaro-cli"
  out="$PWD/build/demo/demo.csv"
  "$demo/tovaro-cli" --out "$out" --place 東京都 --place 大阪府 --category 1 --pace-ms 300 || true
  echo "CSV written to $out ($(($(wc -l <"$out") - 1)) rows)"
fi
