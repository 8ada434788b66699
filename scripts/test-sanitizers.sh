#!/usr/bin/env bash
# Builds the sanitizer trees and runs the tests in them:
#   build-asan: AddressSanitizer + UndefinedBehaviorSanitizer (+ LeakSanitizer), the whole suite;
#   build-tsan: ThreadSanitizer, every test except the window tests that never start a run.
# Any sanitizer report, in a test or in a program a test starts, fails the script.
# Usage: scripts/test-sanitizers.sh [address|thread]   (both when no argument is given)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

# Each process writes its reports to <logs>/<tool>.<pid>, so a report from a child process (tovaro-cli,
# the sample site) is seen even when the test that started it passes.
check_logs() {
    local logs=$1
    if compgen -G "$logs/*" >/dev/null; then
        echo "Sanitizer reports:" >&2
        cat "$logs"/* >&2
        return 1
    fi
}

build_tree() {
    local dir=$1 sanitizer=$2
    cmake -S . -B "$dir" -G Ninja -DTOVARO_SANITIZE="$sanitizer" -DTOVARO_BUILD_BENCH=OFF >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}

run_address() {
    build_tree build-asan address
    local logs=$root/build-asan/sanitizer-logs
    rm -rf "$logs" && mkdir -p "$logs"
    local status=0
    (cd build-asan &&
        ASAN_OPTIONS="detect_leaks=1:log_path=$logs/asan" \
        LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan" \
        ctest --output-on-failure --timeout 600 -j "$(nproc)") || status=1
    check_logs "$logs" || status=1
    return $status
}

run_thread() {
    build_tree build-tsan thread
    local logs=$root/build-tsan/sanitizer-logs
    rm -rf "$logs" && mkdir -p "$logs"
    local status=0
    # die_after_fork=0: a child started from a process that already runs threads only calls exec.
    # tests/tsan.supp names the Qt internals whose own locks the sanitizer cannot see (Qt is not built
    # with it). The window tests without a run (panel, settings, start-up, start checks) start no
    # worker; they run Qt's own threads only, so they stay out.
    (cd build-tsan &&
        TSAN_OPTIONS="die_after_fork=0:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp:log_path=$logs/tsan" \
        ctest --output-on-failure --timeout 600 -j "$(nproc)" -E '^gui_(panel|settings|startup|run_control)$') ||
        status=1
    check_logs "$logs" || status=1
    return $status
}

status=0
case "${1:-all}" in
address) run_address || status=1 ;;
thread) run_thread || status=1 ;;
all)
    run_address || status=1
    run_thread || status=1
    ;;
*)
    echo "usage: $0 [address|thread]" >&2
    exit 64
    ;;
esac
exit $status
