#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [normal|sanitize]
# The normal build lands in build/, the sanitizer build in build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-normal}
case "$config" in
  normal)   dir=build;      flags=(-DKV_SANITIZE=OFF) ;;
  sanitize) dir=build-asan; flags=(-DKV_SANITIZE=ON) ;;
  *) echo "usage: $0 [normal|sanitize]" >&2; exit 2 ;;
esac
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
