#!/usr/bin/env bash
# Builds everything and runs every test (unit, end-to-end, window) with no display needed, then the same
# tests in the sanitizer builds. --quick stops after the ordinary suite, for the edit-test loop; arguments
# after it go to ctest (e.g. -R sjis).
#   scripts/test.sh [--quick [CTEST_ARG...]]
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
if [ "${1:-}" = --quick ]; then
  quick=1
  shift
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--quick [CTEST_ARG...]]" >&2
  exit 64
fi
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@")
if [ $quick -eq 1 ]; then
  exit 0
fi
# The same tests again in sanitizer builds (AddressSanitizer + UBSan, ThreadSanitizer).
bash scripts/test-sanitizers.sh
