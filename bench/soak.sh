#!/usr/bin/env bash
# Soak: a long capture through the real main dialog (soak_window, offscreen,
# live rows on) on one end of a veth pair while capture_inject sends mixed
# frame sizes (60 to 1514 bytes) at a fixed rate on the other end; then Stop.
# Prints the window's figures every 10 s and at the end: frames sent, frames
# in the working file and in the list, the kernel's received and dropped
# counts, frames the kernel delivered that the file lacks, the resident
# memory of the window and of the capture helper after the first minute and
# at the end, and the longest time the window did not answer.
#
#   bench/soak.sh [BUILD_DIR] [SECONDS] [FRAMES_PER_SECOND]
#
# Defaults: 1200 s at 50000 frames/s. Needs root, and room in $TMPDIR for
# the capture (about 30 MB per second at the default rate), unless RING=N/M
# (e.g. RING=200/10) captures into a ring of N MB in files of M MB; then
# only the kept packets are in the file and the list at the end, and the
# largest total of the ring's files seen is shown (ring-mb-max).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/veth_namespaces.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib/soak_run.sh"

BUILD=${1:-$(dirname "$0")/../build}
DURATION=${2:-1200}
RATE=${3:-50000}
SOAK="$BUILD/bench/soak_window"
INJECT="$BUILD/bench/capture_inject"
[ "$(id -u)" = 0 ] || { echo "soak: needs root" >&2; exit 1; }
[ -x "$SOAK" ] && [ -x "$INJECT" ] || { echo "build soak_window and capture_inject in $BUILD" >&2; exit 1; }

SUFFIX=$$
CAP_NS=qmks-cap-$SUFFIX
SND_NS=qmks-snd-$SUFFIX
CAP_IF=qmsc$SUFFIX
SND_IF=qmss$SUFFIX
WORK=$(mktemp -d)
SOAK_PID=

cleanup() {
    [ -n "$SOAK_PID" ] && kill "$SOAK_PID" 2>/dev/null || true
    remove_veth_namespaces "$CAP_NS" "$SND_NS"
    rm -rf "$WORK"
}
trap cleanup EXIT

make_veth_namespaces "$CAP_NS" "$SND_NS" "$CAP_IF" "$SND_IF"
ip -n "$CAP_NS" link set "$CAP_IF" up
ip -n "$SND_NS" link set "$SND_IF" up

# The window captures a little longer than the sender sends, so that every
# frame sent falls inside the capture.
TMPDIR="$WORK" ip netns exec "$CAP_NS" "$SOAK" "$CAP_IF" $((DURATION + 4)) >"$WORK/soak.out" 2>"$WORK/soak.err" &
SOAK_PID=$!
wait_until_capturing "$WORK" 150
sleep 1
sent_line=$(ip netns exec "$SND_NS" "$INJECT" "$SND_IF" mixed "$DURATION" "$RATE")
wait "$SOAK_PID"
SOAK_PID=
read_soak_result "$WORK"
read -r sent achieved <<<"$sent_line"
received=$(soak_value kernel-received)
dropped=$(soak_value kernel-dropped)
in_file=$(soak_value in-file)
captured=$(soak_value captured)
echo "sent=$sent (${achieved}/s) delivered-by-kernel=$((received - dropped)) captured=$captured in-file=$in_file" \
    "lost-after-delivery=$((received - dropped - captured)) kernel-dropped=$dropped"
print_growth helper
