#!/usr/bin/env bash
# Installs the built tree into a temporary DESTDIR and checks what a user gets: the
# programs run from there and find their resources under the prefix, the desktop
# integration files validate, and (with --package) the Debian package builds, lists its
# contents, installs and runs.
set -euo pipefail
build_dir=$1
mode=${2:-tree}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$mode" = tree ]; then
  DESTDIR="$work/root" cmake --install "$build_dir" --prefix /usr > "$work/install.log"
  root="$work/root/usr"
  for f in bin/vantalo bin/vantalo-cli share/vantalo/mail/email_invoice_using_user_script \
           share/applications/org.vantalo.Vantalo.desktop \
           share/icons/hicolor/scalable/apps/org.vantalo.Vantalo.svg \
           share/metainfo/org.vantalo.Vantalo.metainfo.xml \
           share/bash-completion/completions/vantalo-cli; do
    [ -e "$root/$f" ] || fail "missing $f"
  done
  if command -v help2man > /dev/null; then
    [ -s "$root/share/man/man1/vantalo-cli.1" ] || fail "missing manual page"
    grep -q 'invoice' "$root/share/man/man1/vantalo-cli.1" || fail "manual page lists no commands"
  fi

  version=$("$root/bin/vantalo-cli" --version)
  [[ $version =~ ^vantalo-cli\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version line: $version"

  app_version=$(QT_QPA_PLATFORM=offscreen "$root/bin/vantalo" --version)
  [[ ${app_version##* } == "${version##* }" ]] || fail "the two programs' versions differ: $app_version / $version"

  export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
  "$root/bin/vantalo-cli" --data-dir "$work/data" status > "$work/status.txt" || fail "status"
  [ -f "$work/data/Vantalo.sqlite" ] || fail "no store created"

  # The built-in themes come from the installed folder, and an invoice prints to PDF there.
  cli() { "$root/bin/vantalo-cli" --data-dir "$work/data" "$@"; }
  cli theme list > "$work/themes.txt" || fail "theme list"
  grep -q "Redur Odiz" "$work/themes.txt" || fail "no built-in theme listed"
  grep -q "$root/share/vantalo/InvoiceTemplates" "$work/themes.txt" || fail "themes not from the installed folder"
  cli client add "Acme" > /dev/null || fail "client add"
  number=$(cli --json invoice new "Acme" | sed -n 's/^  "invoiceNumber": "\(.*\)",$/\1/p')
  [ -n "$number" ] || fail "invoice new"
  cli invoice item "$number" lineItemDescription=Design costType=1 fixedCost=120 > /dev/null || fail "invoice item"
  QT_QPA_PLATFORM=offscreen cli invoice pdf "$number" --out "$work/invoice.pdf" > /dev/null || fail "invoice pdf"
  head -c 5 "$work/invoice.pdf" | grep -q '%PDF-' || fail "no PDF written"

  if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$root/share/applications/org.vantalo.Vantalo.desktop" || fail "desktop entry"
  else
    echo "desktop-file-validate not installed: desktop entry not validated"
  fi
  if command -v appstreamcli > /dev/null; then
    appstreamcli validate --no-net --pedantic "$root/share/metainfo/org.vantalo.Vantalo.metainfo.xml" \
      || fail "metainfo"
  else
    echo "appstreamcli not installed: metainfo not validated"
  fi
  echo "installed tree ok"
fi

if [ "$mode" = package ]; then
  (cd "$build_dir" && cpack -G DEB -B "$work/pkg" > "$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
  deb=$(ls "$work"/pkg/vantalo_*.deb)
  dpkg-deb --contents "$deb" > "$work/contents.txt"
  for f in ./usr/bin/vantalo ./usr/bin/vantalo-cli ./usr/share/applications/org.vantalo.Vantalo.desktop ./usr/share/vantalo/mail/; do
    grep -q " $f" "$work/contents.txt" || fail "package lacks $f"
  done
  depends=$(dpkg-deb --field "$deb" Depends)
  [[ $depends == *libsqlite3* && $depends == *xdg-utils* ]] || fail "dependencies: $depends"
  if [ "$(id -u)" -ne 0 ]; then
    echo "not root: the package is built and listed but not installed"
    exit 0
  fi
  if dpkg-query -W vantalo > /dev/null 2>&1; then
    echo "a vantalo package is already installed here: not replacing it"
    exit 0
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" > "$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "apt-get install"; }
  trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -q vantalo > /dev/null 2>&1; rm -rf "$work"' EXIT
  XDG_CONFIG_HOME="$work/config" /usr/bin/vantalo-cli --data-dir "$work/data" status || fail "installed status"
  echo "package ok"
fi
