#!/usr/bin/env bash
# Configures and builds everything into build/ (installing missing Debian packages first).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja ${TOVARO_CMAKE_ARGS:-} >/dev/null
cmake --build build "$@"
