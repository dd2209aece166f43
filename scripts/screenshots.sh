#!/usr/bin/env bash
# Runs the desktop application under a virtual X server on a temporary data folder
# filled with a small sample business, and writes a PNG of each view, editor and
# sheet into OUT. SCALE (default 1) sets QT_SCALE_FACTOR; THEME=dark uses a dark
# palette, as a desktop with a dark colour scheme gives it.
#   scripts/screenshots.sh OUT
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: scripts/screenshots.sh OUT}
build_dir=${VANTALO_BUILD_DIR:-build}
app="$build_dir/src/gui/vantalo"
cli=${VANTALO_CLI:-$build_dir/src/cli/vantalo-cli}
for program in "$app" "$cli"; do
  [ -x "$program" ] || { echo "screenshots: build $program first" >&2; exit 1; }
done
command -v xvfb-run > /dev/null || { echo "screenshots: xvfb-run is missing (bash scripts/setup.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
data="$work/data"
c() { "$cli" --data-dir "$data" --yes "$@" > /dev/null; }

c business set "New Company" companyName="Lee Design Studio" firstName=Dana lastName=Lee \
  emailAddress=dana@leedesign.example phoneNumber="555 0134" addressStreet="12 Harbour Road" \
  addressCity=Portland addressState=OR addressZipcode=97201 defaultHourlyRate=85 \
  defaultTax1Label="Sales Tax" defaultTax1Rate=8.25 defaultDueDateIncrement=30
c business scheme "Lee Design Studio" 'INV-{{nextBusinessInvoiceNumber2}}'
c client add "Acme & Co" emailAddress=billing@acme.example defaultHourlyRate=95
c client add "Globex Corporation"
c client add "Initech" isActiveClient=0
c todo add "Acme & Co" "Logo sketches" timeInSeconds=5400
c todo add "Acme & Co" "Business card layout" timeInSeconds=1800
c todo add "Acme & Co" "Website banner" isComplete=1 timeInSeconds=7200
c todo add "Globex Corporation" "Annual report cover"
number=$("$cli" --data-dir "$data" --json invoice new "Acme & Co" | sed -n 's/^  "invoiceNumber": "\(.*\)",$/\1/p')
c invoice item "$number" lineItemDescription="Brand workshop" costType=2 hourlyRate=95 timeInSeconds=10800
c invoice publish "$number"
c invoice pay "$number" paymentAmount=150 paymentNote="Deposit"
# An overdue invoice with a payment reminder, for the Reminder column and the ages.
late=$("$cli" --data-dir "$data" --json invoice new "Acme & Co" | sed -n 's/^  "invoiceNumber": "\(.*\)",$/\1/p')
c invoice item "$late" lineItemDescription="Poster series" fixedCost=640
c invoice publish "$late" sentDateForPublish="$(date -d '-75 days' +%F)" dueDateForPublish="$(date -d '-45 days' +%F)" \
  dueOnReceiptForPublish=0
c invoice remind "$late"
c category add "Software"
c expense add "Software" costType=1 fixedCost=29.99 note="Design suite, monthly"
c expense add "Software" costType=3 productCost=12.50 quantityOfProduct=4 note="Font licences"
c expense add "Travel" costType=4 mileageCost=0.67 milesTraveled=86 note="Client visit, Acme"

mkdir -p "$out"
export QT_SCALE_FACTOR=${SCALE:-1}

[ "${THEME:-light}" = dark ] && export VANTALO_SCREENSHOT_THEME=dark
xvfb-run -a -s "-screen 0 2600x1800x24" "$app" --data-dir "$data" --screenshots "$out"
ls "$out"
