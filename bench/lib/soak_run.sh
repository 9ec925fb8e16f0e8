# Sourced by the soak benches: waiting for soak_window and reading its
# figures. Both read WORK/soak.out and WORK/soak.err.

# wait_until_capturing WORK TENTHS: up to TENTHS tenths of a second for the
# window to say it captures; on failure its errors go to stderr and the
# bench ends.
wait_until_capturing() {
    local work=$1 tenths=$2
    for _ in $(seq "$tenths"); do
        grep -q '^capturing' "$work/soak.out" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^capturing' "$work/soak.out" || { cat "$work/soak.err" >&2; exit 1; }
}

# read_soak_result WORK: prints the window's samples and sets SOAK_RESULT to
# its result line, for soak_value.
read_soak_result() {
    grep -v '^capturing' "$1/soak.out"
    SOAK_RESULT=$(grep '^result' "$1/soak.out")
}

# soak_value NAME: the figure NAME=... of the result line.
soak_value() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$SOAK_RESULT"; }

# print_growth OTHER: the window's and OTHER's (the helper's, ssh's)
# resident memory growth from the first minute to the end.
print_growth() {
    awk -v a="$(soak_value window-rss-1min)" -v b="$(soak_value window-rss-end)" \
        -v c="$(soak_value helper-rss-1min)" -v d="$(soak_value helper-rss-end)" -v other="$1" 'BEGIN {
        printf "window rss growth after the first minute: %.1f%%; %s: %.1f%%\n",
            (a > 0 ? (b - a) * 100 / a : 0), other, (c > 0 ? (d - c) * 100 / c : 0) }'
}
