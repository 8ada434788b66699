#!/usr/bin/env bash
# Builds everything and runs every test (unit, end-to-end, window) with no display needed, then the same
# tests in the sanitizer builds. --quick, for the edit-test loop, builds without the benchmarks and
# stops after the ordinary suite; arguments after it go to ctest (e.g. -R sjis).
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
if [ $quick -eq 1 ]; then
  TOVARO_CMAKE_ARGS="${TOVARO_CMAKE_ARGS:-} -DTOVARO_BUILD_BENCH=OFF" bash scripts/build.sh
else
  TOVARO_CMAKE_ARGS="${TOVARO_CMAKE_ARGS:-} -DTOVARO_BUILD_BENCH=ON" bash scripts/build.sh
fi
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@")
if [ $quick -eq 1 ]; then
  exit 0
fi
# The same tests again in sanitizer builds (AddressSanitizer + UBSan, ThreadSanitizer).
bash scripts/test-sanitizers.sh
