#!/usr/bin/env bash
# Checks the tracked C++ files against .clang-format and lists the ones whose layout differs, with the
# number of lines clang-format would take out and put in; exits 1 when there is any. --fix rewrites
# them in place. Fuzzer inputs (tests/fuzz/corpus, tests/fuzz/regressions) are data and stay out.
#   scripts/check-format.sh [--fix] [PATH...]     (PATH: only these files or folders)
set -euo pipefail

fix=0
if [ "${1:-}" = --fix ]; then
  fix=1
  shift
fi
paths=()
for p in "$@"; do
  case "$p" in
  -*)
    echo "usage: $0 [--fix] [PATH...]" >&2
    exit 64
    ;;
  esac
  paths+=("$(realpath -m "$p")")
done
cd "$(dirname "$0")/.."
[ ${#paths[@]} -gt 0 ] || paths=(.)

command -v clang-format >/dev/null || bash scripts/install-deps.sh clang-format
# The settings were tuned with clang-format 14 (Debian 12); other versions break some lines differently.
version=$(clang-format --version | grep -oE 'version [0-9]+' | grep -oE '[0-9]+')
[ "$version" = 14 ] || echo "note: clang-format $version; .clang-format was tuned with version 14" >&2

files=()
while IFS= read -r -d '' f; do
  case "$f" in
  tests/fuzz/corpus/* | tests/fuzz/regressions/*) ;;
  *.cpp | *.h) [ -f "$f" ] && files+=("$f") ;;
  esac
done < <(git ls-files -z -- "${paths[@]}")

if [ $fix -eq 1 ]; then
  [ ${#files[@]} -eq 0 ] || clang-format -i --style=file "${files[@]}"
  echo "formatted ${#files[@]} files"
  exit 0
fi

differ=0
for f in "${files[@]}"; do
  if ! err=$(clang-format --dry-run --Werror --style=file "$f" 2>&1 >/dev/null); then
    # Anything but a layout difference (a broken .clang-format, an unreadable file) ends the check.
    if ! grep -q 'Wclang-format-violations' <<<"$err"; then
      echo "$err" >&2
      exit 2
    fi
    echo "$f: $(clang-format --style=file "$f" | diff "$f" - |
      awk '/^</ { out++ } /^>/ { in_++ } END { printf "-%d +%d lines", out, in_ }')"
    differ=$((differ + 1))
  fi
done

if [ $differ -gt 0 ]; then
  echo "$differ of ${#files[@]} files differ from .clang-format; rewrite them with: bash scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "all ${#files[@]} files follow .clang-format"
