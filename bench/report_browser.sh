#!/usr/bin/env bash
# The HTML report in a real browser: Debian's headless Chromium shows the
# first and a middle page (10,000 rows each) of a report of 30,000 synthetic
# rows, and a bare table of the same 10,000 rows each (no attributes, no
# spans, nothing else on the page), one after the other in each run; then,
# once, the report as one page with fixed column widths, as it was before
# pages, of 100,000 rows. Each page is shown in a browser of its own with a
# fresh profile; the time runs from the navigation to a screenshot taken
# after the whole page is laid out. Run by hand (CI does not):
#
#   bench/report_browser.sh [BUILD_DIR] [RUNS] [OLD_ROWS]
#
# Defaults: build, 3, 100000. Needs chromium (apt-get install chromium) and
# node. Screenshots are kept in SHOTS (default ./report-browser-shots) to be
# looked at; the pages themselves are removed on the way out. The goal: each
# page within 1.5 x the bare table's time (best of RUNS each).
set -euo pipefail

BUILD=${1:-$(dirname "$0")/../build}
RUNS=${2:-3}
OLD_ROWS=${3:-100000}
BENCH="$BUILD/bench/files_bench"
CHROMIUM=${CHROMIUM:-/usr/bin/chromium}
SHOTS=${SHOTS:-$PWD/report-browser-shots}
HERE=$(cd "$(dirname "$0")" && pwd)
[ -x "$BENCH" ] || { echo "build files_bench in $BUILD" >&2; exit 1; }
[ -x "$CHROMIUM" ] || { echo "no $CHROMIUM: apt-get install chromium" >&2; exit 1; }
command -v node >/dev/null || { echo "needs node" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/report_browser.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$SHOTS" "$WORK/paged" "$WORK/old"

"$BENCH" report "$WORK/paged/pkttmp.html" 30000 >/dev/null
"$BENCH" bare-table "$WORK/bare-1.html" 0 10000
"$BENCH" bare-table "$WORK/bare-2.html" 10000 10000
"$BENCH" report-before-pages "$WORK/old/pkttmp.html" "$OLD_ROWS" >/dev/null
echo "chromium: $("$CHROMIUM" --version 2>/dev/null | head -1)"
echo "first page $(stat -c %s "$WORK/paged/pkttmp.html") bytes, middle page $(stat -c %s "$WORK/paged/pkttmp-2.html")" \
     "bytes, bare tables $(stat -c %s "$WORK/bare-1.html") and $(stat -c %s "$WORK/bare-2.html") bytes," \
     "before pages ($OLD_ROWS rows) $(stat -c %s "$WORK/old/pkttmp.html") bytes"

for run in $(seq "$RUNS"); do
    node "$HERE/report_browser.mjs" "$CHROMIUM" "$SHOTS" \
        "first-page=$WORK/paged/pkttmp.html" "bare-first=$WORK/bare-1.html" \
        "middle-page=$WORK/paged/pkttmp-2.html" "bare-middle=$WORK/bare-2.html" | sed "s/^/run $run /"
done | tee "$WORK/runs.txt"
node "$HERE/report_browser.mjs" "$CHROMIUM" "$SHOTS" "before-pages=$WORK/old/pkttmp.html" | tee "$WORK/old.txt"

echo
awk -v runs="$RUNS" '
    $3 == "page" && $5 == "load-ms" {
        name = $4
        if (!(name in best) || $8 < best[name]) { best[name] = $8; peak[name] = $12 }
        all[name] = all[name] " " $8
    }
    END {
        printf "%-12s %10s %8s %8s   %s\n", "page", "best ms", "ratio", "peak MB", "all runs (ms)"
        split("first-page bare-first middle-page bare-middle", order, " ")
        for (i = 1; i <= 4; ++i) {
            n = order[i]
            bare = (n ~ /^bare/) ? n : (n == "first-page" ? "bare-first" : "bare-middle")
            printf "%-12s %10d %8.2f %8d  %s\n", n, best[n], best[n] / best[bare], peak[n], all[n]
        }
        print "goal: each page within 1.50 x its bare table"
    }' "$WORK/runs.txt"
awk '$1 == "page" && $3 == "load-ms" { printf "before pages, one page of %s rows: %d ms to show (load %d ms), peak %d MB\n", rows, $6, $4, $10 }
     $1 == "page" && $3 == "gave-up" { print "before pages, one page of " rows " rows: " $0 }' rows="$OLD_ROWS" "$WORK/old.txt"
echo "screenshots: $SHOTS"
