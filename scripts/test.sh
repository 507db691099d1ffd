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
status=0
for config in "${configs[@]}"; do
  bash scripts/build.sh "$config"
  dir=build; [ "$config" = sanitize ] && dir=build-asan
  echo "== tests: $config build"
  # Tests get a registry, temporary folder and application-data folder of their own.
  scratch=$(mktemp -d)
  if ! env KV_REGISTRY="$scratch/registry.reg" KV_COMMON_APPDATA="$scratch/appdata" \
       TMPDIR="$scratch" ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
       ctest --test-dir "$dir" --output-on-failure -j "$jobs"; then
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
