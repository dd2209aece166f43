#!/usr/bin/env bash
# Installs the Debian packages Vantalo needs. Quick when everything is present:
# apt-get runs only for what is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache
  libsqlite3-dev sqlite3 libicu-dev libboost-dev libplist-dev
  qt6-base-dev qt6-webengine-dev qt6-pdf-dev
  nlohmann-json3-dev
  # Electronic invoices: XML written with libxml2, the Factur-X PDF made with qpdf
  # and given the sRGB profile of icc-profiles-free; tests check the XML with
  # xmllint and the official rules (XSLT 2.0) with Saxon-HE.
  libxml2-dev libxml2-utils libqpdf-dev qpdf icc-profiles-free
  libsaxonhe-java default-jre-headless
  # Invoice themes: the faces they name (DejaVu Sans and Condensed, Liberation, EB
  # Garamond); poppler's tools check the PDFs in tests.
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-ebgaramond poppler-utils
  # Payment QR codes drawn with libqrencode; tests read them back with zbarimg.
  libqrencode-dev zbar-tools
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  help2man desktop-file-utils appstream dpkg-dev
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
