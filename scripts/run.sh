#!/usr/bin/env bash
# Installs what is missing, builds Vantalo, and starts the desktop application on the
# user's data folder (VANTALO_HOME, else ~/.local/share/Vantalo; a first launch makes a
# new store and shows the welcome window). Arguments go to the application.
# Without a display it says so and takes vantalo-cli on a short scripted tour in a
# temporary folder instead, ending with an invoice saved as PDF in the current folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=${VANTALO_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} > /dev/null
targets=(vantalo vantalo-cli)
# The PDF renderer is a program of its own where the tree has one.
if cmake --build "$build_dir" --target help | grep -q '^vantalo-pdf:'; then targets+=(vantalo-pdf); fi
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build_dir/src/gui/vantalo" "$@"
fi
echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set), so the desktop"
echo "application cannot start here. Taking vantalo-cli on a tour instead."
echo

tour=$(mktemp -d)
trap 'rm -rf "$tour"' EXIT
export XDG_CONFIG_HOME="$tour/config"
cli() {
  echo "\$ vantalo-cli $*"
  "$build_dir/src/cli/vantalo-cli" --data-dir "$tour/data" "$@"
  echo
}

cli status
cli business set "New Company" companyName="Lee Design" defaultTax1Label=GST defaultTax1Rate=5
cli client add "Acme & Co" emailAddress=billing@acme.example
cli client add "Globex" defaultHourlyRate=95.50
cli client list
cli business scheme "Lee Design" 'INV-{{nextBusinessInvoiceNumber2}}'
number=$("$build_dir/src/cli/vantalo-cli" --data-dir "$tour/data" --json invoice new "Acme & Co" \
  | sed -n 's/^  "invoiceNumber": "\(.*\)",$/\1/p')
echo "\$ vantalo-cli invoice new \"Acme & Co\"   # number $number"
echo
cli invoice item "$number" lineItemDescription="Logo design" costType=2 hourlyRate=85 timeInSeconds=9000
cli invoice item "$number" lineItemDescription="Business cards" costType=3 productCost=0.35 quantityOfProduct=500 > /dev/null
cli invoice publish "$number"
cli client balance "Acme & Co"
cli invoice pay "$number"
cli invoice show "$number"
cli transaction list "Acme & Co"
printf '{%% for c in clients %%}{{ c.name | uppercase }} owes {{ c.due | currency_format }}\n{%% /for %%}' > "$tour/owed.txt"
printf '{"clients": [{"name": "Acme & Co", "due": 1234.50}, {"name": "Globex", "due": 99.99}]}' > "$tour/owed.json"
cli template render "$tour/owed.txt" --vars "$tour/owed.json"

if "$build_dir/src/cli/vantalo-cli" invoice pdf --help > /dev/null 2>&1; then
  pdf="$PWD/vantalo-tour-invoice-$number.pdf"
  cli --yes invoice pdf "$number" --out "$pdf"
  echo "The invoice is saved as $pdf"
fi
