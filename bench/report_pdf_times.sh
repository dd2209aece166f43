#!/usr/bin/env bash
# Every built-in report of a data folder saved as PDF by two builds of the tool, in
# turns (the machine's load changes from minute to minute): the wall time of each,
# its page count, and the ratio after/before. A run that fails is shown as such
# with its time. Not part of CTest.
#
#   bench/report_pdf_times.sh BEFORE_CLI AFTER_CLI DATA_DIR [RUNS]
#
# BEFORE_RESOURCES / AFTER_RESOURCES name the resource folder each build reads its
# report templates from (default: the one it was built with). A 1x folder (ten years
# of one heavy user) is made with:
#   vantalo-cli --data-dir DIR --yes generate --businesses 1 --clients 300 --todos 7 \
#       --invoices 67 --items 5 --categories 10 --expenses 5000
set -u
if [ $# -lt 3 ]; then
    sed -n '2,13p' "$0" >&2
    exit 2
fi
before=$1 after=$2 data=$3 runs=${4:-1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One run: "<seconds> <pages or FAILED>".
run() {
    local cli=$1 resources=$2 report=$3 pdf=$out/report.pdf
    rm -f "$pdf"
    local start end status
    start=$(date +%s.%N)
    if [ -n "$resources" ]; then
        VANTALO_RESOURCES=$resources "$cli" --data-dir "$data" --yes report run "$report" --pdf "$pdf" >/dev/null 2>"$out/err"
    else
        "$cli" --data-dir "$data" --yes report run "$report" --pdf "$pdf" >/dev/null 2>"$out/err"
    fi
    status=$?
    end=$(date +%s.%N)
    if [ $status -eq 0 ] && [ -s "$pdf" ]; then
        echo "$(echo "$end - $start" | bc) $(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')"
    else
        echo "$(echo "$end - $start" | bc) FAILED($(tr '\n' ' ' <"$out/err" | cut -c1-60))"
    fi
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

printf '%-28s %12s %14s %12s %8s %8s\n' report before_s before_pages after_s after_pages ratio
"$after" --data-dir "$data" report list | while IFS= read -r line; do
    # A row: the UUID, two spaces, the name, two or more spaces, the description.
    uuid=${line%% *}
    name=$(echo "${line#"$uuid"}" | sed -e 's/^ *//' -e 's/  .*//')
    : >"$out/b" && : >"$out/a"
    bp=? ap=?
    for ((i = 0; i < runs; i++)); do
        read -r t p < <(run "$before" "${BEFORE_RESOURCES:-}" "$uuid") && echo "$t" >>"$out/b" && bp=$p
        read -r t p < <(run "$after" "${AFTER_RESOURCES:-}" "$uuid") && echo "$t" >>"$out/a" && ap=$p
    done
    b=$(median <"$out/b") a=$(median <"$out/a")
    printf '%-28s %12.1f %14s %12.1f %8s %8.2f\n' "$name" "$b" "$bp" "$a" "$ap" "$(echo "$a / $b" | bc -l)"
done
