#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz and runs each for the given
# number of seconds (default 600), two at a time at most. Each target starts from a scratch copy of its
# committed corpus (tests/fuzz/corpus/<target>) in build-fuzz/fuzz-runs/<target>/, where its log and any
# crash, leak or timeout input (crash-*, leak-*, timeout-*, oom-*) are left.
# Exits non-zero when any target found something.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=()
  for f in tests/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    targets+=("$n")
  done
fi
jobs=${FUZZ_JOBS:-2}
# The settings target writes its file on every run: keep that in memory when the machine allows.
scratch=$(mktemp -d /dev/shm/tovaro-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

bash scripts/install-deps.sh clang libclang-rt-14-dev
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTOVARO_FUZZ=ON -DTOVARO_BUILD_APP=OFF -DTOVARO_BUILD_TESTS=OFF \
  -DTOVARO_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j2 --target fuzz_targets

# Longest input per target: whole pages for the page readers, a line or a file for the rest.
max_len() {
  case "$1" in
    job_detail|hw_job_detail|result_list) echo 1048576 ;;
    job_data) echo 262144 ;;
    *) echo 65536 ;;
  esac
}

run_target() {
  local name=$1
  local dir=build-fuzz/fuzz-runs/$name
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  cp tests/fuzz/corpus/"$name"/* "$dir/corpus/"
  local dict=()
  [ -f tests/fuzz/"$name".dict ] && dict=(-dict="$PWD/tests/fuzz/$name.dict")
  local status=0
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$OLDPWD/build-fuzz/bin/fuzz_$name" corpus "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len="$(max_len "$name")" -print_final_stats=1 >log.txt 2>&1) || status=$?
  local found
  found=$(ls "$dir" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' || true)
  if [ $status -ne 0 ] || [ -n "$found" ]; then
    echo "FAIL $name (exit $status): $dir/log.txt ${found:+inputs: $found}"
    return 1
  fi
  echo "ok   $name: $(grep -E '^stat::number_of_executed_units' "$dir/log.txt" | awk '{print $2}') runs," \
       "corpus $(ls "$dir/corpus" | wc -l) files, $(du -sh "$dir/corpus" | cut -f1)"
}

failed=0
pids=()
names=()
for name in "${targets[@]}"; do
  while [ ${#pids[@]} -ge "$jobs" ]; do
    if ! wait "${pids[0]}"; then failed=1; fi
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  done
  run_target "$name" &
  pids+=($!)
  names+=("$name")
done
for pid in "${pids[@]}"; do
  if ! wait "$pid"; then failed=1; fi
done
exit $failed
