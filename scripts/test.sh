#!/usr/bin/env bash
# Builds and runs every test: scripts/test.sh [all|normal|sanitize] (default: all,
# that is the normal build and then the AddressSanitizer/UBSan build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
which=${1:-all}
case "$which" in
  all) configs=(normal sanitize) ;;
  normal|sanitize) configs=("$which") ;;
  *) echo "usage: $0 [all|normal|sanitize]" >&2; exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 4)

# ctest with a registry, temporary folder and application-data folder of the run's own.
run_ctest() {
  local scratch rc=0
  scratch=$(mktemp -d)
  env KV_REGISTRY="$scratch/registry.reg" KV_COMMON_APPDATA="$scratch/appdata" \
      TMPDIR="$scratch" ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
      UBSAN_OPTIONS=print_stacktrace=1 ctest "$@" || rc=$?
  rm -rf "$scratch"
  return $rc
}

status=0
failed_dirs=()

# Every tracked C/C++ file must be formatted as .clang-format says; the run fails and names the
# files that are not.
format_check() {
  local files unformatted=()
  if ! command -v clang-format-14 >/dev/null; then
    echo "== format check: clang-format-14 is not installed"
    return 1
  fi
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
  else
    mapfile -t files < <(find . -path ./build -prune -o -path ./build-asan -prune -o \
                              \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -type f -print)
  fi
  mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
    xargs -0 -P 6 -n 1 sh -c 'clang-format-14 --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' sh | sort)
  if [ ${#unformatted[@]} -gt 0 ]; then
    echo "== format check: ${#unformatted[@]} file(s) not formatted (clang-format-14 -i FILE):"
    printf '   %s\n' "${unformatted[@]}"
    return 1
  fi
  echo "== format check: ${#files[@]} files formatted"
}
format_check || status=1

for config in "${configs[@]}"; do
  bash scripts/build.sh "$config"
  dir=build; [ "$config" = sanitize ] && dir=build-asan
  echo "== tests: $config build"
  if ! run_ctest --test-dir "$dir" --output-on-failure -j "$jobs"; then
    status=1
    failed_dirs+=("$dir")
  fi
done
# What failed, once more at the end where a reader of the log's tail sees it: each failed
# test run again on its own, with its output.
for dir in "${failed_dirs[@]}"; do
  echo "== failed tests of $dir, run again one at a time"
  run_ctest --test-dir "$dir" --rerun-failed --output-on-failure -j 1 2>&1 | tail -n 80 || true
done
exit $status
