#!/usr/bin/env bash
# Builds everything and runs every test (unit, end-to-end, window) with no display needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure --timeout 600 -j "$(nproc)")
# The same tests again in sanitizer builds (AddressSanitizer + UBSan, ThreadSanitizer).
bash scripts/test-sanitizers.sh
