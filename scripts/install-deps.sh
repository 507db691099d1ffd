#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need,
# but only those that are missing: one apt-get update, one apt-get install.
set -euo pipefail

packages=(
  # tool chain
  g++ cmake ninja-build pkg-config clang-format-14
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # type library compiler
  mingw-w64-tools
  # the PDF library and its codecs
  libqpdf-dev zlib1g-dev libdeflate-dev libfreetype-dev libharfbuzz-dev libfontconfig-dev
  libfribidi-dev libjpeg62-turbo-dev libturbojpeg0-dev libopenjp2-7-dev libtiff-dev
  libleptonica-dev libjbig2dec0-dev
  # fonts the tests draw with
  fonts-dejavu-core fonts-liberation2
  # independent readers of the PDFs we write
  qpdf poppler-utils mupdf-tools
  # an independent reader of the XMP metadata the direct writer makes (xmllint)
  libxml2-utils
  # an independent reader of the colour profile the filter module carries
  liblcms2-dev
  # the peer of the benchmarks
  libcairo2-dev
  # locale sources, from which a test compiles a locale with a decimal comma
  locales
)

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
