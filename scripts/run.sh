#!/usr/bin/env bash
# The main job: installs the Debian packages that are missing, builds the normal configuration
# and turns the bundled sample drawing into a PDF: out/sample.pdf.
#   scripts/run.sh [SCRIPT [OUT.pdf]]   (default: samples/three-pages.hs, out/sample.pdf)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
script=${1:-samples/three-pages.hs}
out=${2:-out/sample.pdf}

bash scripts/install-deps.sh
bash scripts/build.sh normal

# What an installer would set up: the folder under the common application data where the filter
# keeps its colour profile for PDF/A documents, the host's attribute object registered in the
# registry store (the filter makes such objects for its settings), and the filter module with its
# setup page registered, so that kvsave finds the filter by its ProgID as a host does.
appdata=${KV_COMMON_APPDATA:-${XDG_DATA_HOME:-$HOME/.local/share}}
mkdir -p "$appdata/Kestrovan"
build/bin/kvregsvr /s build/bin/libkvhost.so || echo "note: libkvhost.so could not be registered" >&2
build/bin/kvregsvr /s build/bin/libkvfilter_rede.so ||
  echo "note: libkvfilter_rede.so could not be registered; kvsave loads it from the build" >&2

mkdir -p "$(dirname "$out")"
build/bin/kvsave "$script" -o "$out"
case "$out" in
  /*) where=$out ;;
  *) where=$root/$out ;;
esac
echo "Wrote $where"
