#!/usr/bin/env bash
# The window built for Windows, as a user meets it, under Wine on a virtual screen (Xvfb + openbox):
#   1. tovaro.exe starts and shows its caption; a screenshot is kept to look at (Japanese text drawn);
#   2. a second start exits 1;
#   3. one search against the sample site, started from the keyboard, the file named in the save
#      dialog: the CSV equals the Linux tovaro-cli's for the same conditions, byte for byte;
#   4. the installer, silently into a fresh Wine prefix: the installed program starts, registers its
#      uninstaller, and the silent uninstall removes the program but keeps db\tvo.ini.
#   tests/windows/window_under_wine.sh NATIVE_BUILD_DIR [WINDOWS_BUILD_DIR]
# Screenshots go to WINDOWS_BUILD_DIR/screenshots/. Exits non-zero at the first check that fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
native=$(realpath "${1:?usage: tests/windows/window_under_wine.sh NATIVE_BUILD_DIR [WINDOWS_BUILD_DIR]}")
windows=$(realpath "${2:-build-windows}")
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all LC_ALL= LANG=ja_JP.UTF-8
user=${USER:-$(id -un)}
readonly title='トヴァロ求人取得ソフト'
shots=$windows/screenshots
mkdir -p "$shots"
work=$(mktemp -d /tmp/tovaro-window-wine.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

step() { printf '\n-- %s\n' "$*"; }
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  import -window root "$shots/failure.png" 2>/dev/null || true
  exit 1
}

# A virtual screen with a window manager, unless the caller has one.
if [ -z "${DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  pids+=($!)
fi

# Waits up to `seconds` for a window whose name is exactly `name`; prints its id.
wait_window() {
  local name=$1 seconds=${2:-60} id
  for _ in $(seq $((seconds * 5))); do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
wait_gone() {
  local pid=$1 seconds=${2:-30}
  for _ in $(seq $((seconds * 5))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.2
  done
  return 1
}
# Closes the window `id` as a user does (Alt+F4) and waits for `pid` to end.
close_window() {
  xdotool windowactivate --sync "$1" key --clearmodifiers alt+F4 2>/dev/null || true
  wait_gone "$2" 30 || fail "the window did not close"
}

# The sample site, and the program folder: a copy of what a user unzips, under a Japanese name.
"$native/bin/tovaro-sample-site" --port 0 --db "$native/bin/db/tvo_data.db" >"$work/site.out" 2>"$work/site.err" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/site.out" ] && break; sleep 0.1; done
base=$(head -1 "$work/site.out")
case $base in http://*) ;; *) fail "the sample site did not start: $(cat "$work/site.err")" ;; esac
app="$work/トヴァロ"
mkdir -p "$app/db"
cp "$windows/bin/tovaro.exe" "$app/"
cp "$windows/bin/db/tvo_data.db" "$app/db/"
# 東京都 (the 13th prefecture) and ホール・配膳 (category node 1), as a user would have left them.
sel_area=$(printf '0%.0s' $(seq 12))1$(printf '0%.0s' $(seq 34))
printf '[Site]\r\nBaseUrl=%s\r\nPaceMs=0\r\nRetryDelayMs=0\r\n[Config]\r\nArea=0\r\nSelArea=%s\r\nCategory=01\r\n' \
  "$base" "$sel_area" >"$app/db/tvo.ini"

step "tovaro.exe starts and shows its window"
"$wine" "$app/tovaro.exe" >"$work/window.log" 2>&1 &
window_pid=$!
pids+=("$window_pid")
main=$(wait_window "$title" 60) || fail "no window titled $title"
sleep 1
import -window root "$shots/window.png"
echo "screenshot: $shots/window.png"

step "a second start exits 1"
set +e
timeout 30 "$wine" "$app/tovaro.exe" >/dev/null 2>&1
second=$?
set -e
[ "$second" -eq 1 ] || fail "the second start ended with $second, not 1"
kill -0 "$window_pid" 2>/dev/null || fail "the first window ended"

step "one search from the keyboard; the CSV equals the Linux command line's"
out_unix="$work/out.csv"
out_windows="Z:$(echo "$out_unix" | tr / '\\')"
xdotool windowactivate --sync "$main" key --clearmodifiers alt+r
dialog=$(wait_window '取得情報の保存先を指定してください' 30) || fail "no save dialog"
sleep 0.5
xdotool windowactivate --sync "$dialog" key --clearmodifiers End shift+Home BackSpace
xdotool type --delay 20 "$out_windows"
xdotool key --clearmodifiers Return
ended=$(wait_window '処理確認' 120) || fail "the run did not end with its question"
import -window root "$shots/run-ended.png"
xdotool windowactivate --sync "$ended" key --clearmodifiers Escape
"$native/bin/tovaro-cli" --out "$work/cli.csv" --place 東京都 --category 1 --base-url "$base" --pace-ms 0 \
  2>"$work/cli.err" || fail "tovaro-cli: $(cat "$work/cli.err")"
[ -s "$out_unix" ] || fail "the window wrote no file"
cmp "$out_unix" "$work/cli.csv" || fail "the window's CSV differs from tovaro-cli's"
echo "identical: $(($(wc -l <"$out_unix") - 1)) rows"
close_window "$main" "$window_pid"

step "the installer, silently into a fresh prefix; the installed program starts; the uninstaller"
export WINEPREFIX=$work/prefix
"$wine" wineboot -i >/dev/null 2>&1
timeout 120 "$wine" "$windows/tovaro-setup.exe" /S || fail "the installer failed"
installed="$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/Tovaro"
for file in tovaro.exe tovaro-cli.exe uninstall.exe db/tvo_data.db licences/qt.txt; do
  [ -f "$installed/$file" ] || fail "not installed: $file"
done
"$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovaro' /v UninstallString \
  >/dev/null 2>&1 || fail "no uninstaller registered for the user"
ls "$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$title.lnk" >/dev/null ||
  fail "no Start-menu entry"
"$wine" "$installed/tovaro.exe" >/dev/null 2>&1 &
installed_pid=$!
pids+=("$installed_pid")
main=$(wait_window "$title" 60) || fail "the installed program shows no window"
sleep 1
import -window root "$shots/installed.png"
close_window "$main" "$installed_pid"
[ -f "$installed/db/tvo.ini" ] || fail "the installed program kept no settings in db\\tvo.ini"
timeout 120 "$wine" "$installed/uninstall.exe" /S "_?=C:\\users\\$user\\AppData\\Local\\Programs\\Tovaro" ||
  fail "the uninstaller failed"
[ ! -e "$installed/tovaro.exe" ] || fail "the uninstaller left tovaro.exe"
[ -f "$installed/db/tvo.ini" ] || fail "the uninstaller removed db\\tvo.ini"
! "$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovaro' >/dev/null 2>&1 ||
  fail "the uninstaller left its registry key"
echo "installed, started, uninstalled; db\\tvo.ini kept"
