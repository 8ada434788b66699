#!/usr/bin/env bash
# Tests the Windows build (scripts/build-windows.sh) under Wine, on a virtual screen (Xvfb + openbox):
#   1. the core's unit tests, the window's shell tests and the window tests (build-windows/, through
#      ctest and Wine; the window with Windows' own platform plugin and style);
#   2. the end-to-end suite of a native build against tovaro-cli.exe, once in the C locale (Wine's
#      code page 1252) and once with LANG=ja_JP.UTF-8 (code page 932, as a Japanese Windows). The suite
#      stays native; only the program under test is the exe, and one test compares its CSV with the
#      native tovaro-cli's byte for byte;
#   3. tovaro.exe as a user meets it, and its installer (tests/windows/window_under_wine.sh).
#   scripts/test-windows.sh NATIVE_BUILD_DIR      (e.g. build-core, with e2e_tests built)
# Environment: TOVARO_WINDOWS_BUILD (default build-windows).
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:?usage: scripts/test-windows.sh NATIVE_BUILD_DIR}
native=$(realpath "$native")
build=$(realpath "${TOVARO_WINDOWS_BUILD:-build-windows}")
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all
jobs=$(nproc)

# Wine takes the Windows code page from the Unix locale, which must exist. The C locale is taken as
# C.UTF-8: in plain C (ASCII) Wine cannot give a Unix file a name outside ASCII.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; then
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi

# A virtual screen for the window: Wine's windows are X windows, whatever Qt's platform variable says.
bash scripts/install-deps.sh openbox xdotool imagemagick x11-utils
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
openbox=$!

# One wineserver for every test: started once and primed, a program then starts in a fraction of a
# second instead of ~2.5 s. Ended when this script ends (one that was running already is left alone).
ours=0
"$wineserver" -p 2>/dev/null && ours=1
trap '[ $ours -eq 1 ] && "$wineserver" -k 2>/dev/null; kill $openbox $xvfb 2>/dev/null || true' EXIT
"$wine" cmd /c exit

printf '\n-- unit tests under Wine (%s)\n' "$build"
(cd "$build" && LC_ALL= LANG=C.UTF-8 ctest -E '^gui_' --output-on-failure --timeout 300 -j "$jobs")
# The window tests one at a time: once, on a fresh machine, a window test started beside another
# ended before its first line (no output, no Wine message), which a run of its own never did.
printf '\n-- window tests under Wine\n'
(cd "$build" && LC_ALL= LANG=C.UTF-8 ctest -R '^gui_' --output-on-failure --timeout 300 -j 1)

export TOVARO_E2E_CLI="$wine $build/bin/tovaro-cli.exe"
for lang in C.UTF-8 ja_JP.UTF-8; do
  printf '\n-- end-to-end suite against tovaro-cli.exe under Wine, LANG=%s\n' "$lang"
  (cd "$native" && LC_ALL= LANG=$lang ctest -L e2e --output-on-failure --timeout 600 -j "$jobs")
done

printf '\n-- the window and its installer under Wine\n'
bash tests/windows/window_under_wine.sh "$native" "$build"
