#!/usr/bin/env bash
# Installs what is missing, builds vantalo-cli, and takes it on a short scripted
# tour in a temporary folder (its own data folder and settings), printing each step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=${VANTALO_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} > /dev/null
cmake --build "$build_dir" -j "$(nproc)" --target vantalo-cli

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
