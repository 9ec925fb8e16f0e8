#!/usr/bin/env bash
# Soak through "Capture on a Remote Host...": as bench/soak.sh, but the
# window (soak_window --remote) captures on a "remote host" (a namespace
# running Debian's sshd, as bench/remote_capture.sh sets it up) where tcpdump
# sees the frames injected at a fixed rate of mixed sizes, streamed back over
# ssh. The kernel's figures of the far side are not known here: lost frames
# are frames sent that the capture never got.
#
#   sudo bench/soak_remote.sh [BUILD_DIR] [SECONDS] [FRAMES_PER_SECOND]
#
# Defaults: 1200 s at 50000 frames/s; RING=N/M as in soak.sh. Needs root,
# openssh-server, openssh-client and tcpdump. Nothing leaves the machine.
set -euo pipefail

if [ -z "${REMOTE_BENCH_INSIDE:-}" ]; then
    [ "$(id -u)" = 0 ] || { echo "soak_remote: needs root" >&2; exit 1; }
    export REMOTE_BENCH_INSIDE=1
    exec unshare --mount --propagation private "$0" "$@"
fi
. "$(dirname "${BASH_SOURCE[0]}")/lib/veth_namespaces.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib/ssh_host.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib/soak_run.sh"

BUILD=${1:-$(dirname "$0")/../build}
DURATION=${2:-1200}
RATE=${3:-50000}
SOAK="$BUILD/bench/soak_window"
INJECT="$BUILD/bench/capture_inject"
[ -x "$SOAK" ] && [ -x "$INJECT" ] || { echo "build soak_window and capture_inject in $BUILD" >&2; exit 1; }
for program in /usr/sbin/sshd /usr/bin/ssh /usr/bin/tcpdump; do
    [ -x "$program" ] || { echo "$program missing (tools/install-deps.sh)" >&2; exit 1; }
done

SUFFIX=$$
CAP_NS=qmkq-cap-$SUFFIX
SND_NS=qmkq-snd-$SUFFIX
CAP_IF=qmqc$SUFFIX
SND_IF=qmqs$SUFFIX
SSH_A=qmqx$SUFFIX
SSH_B=qmqy$SUFFIX
ADDRESS=10.98.8.1
WORK=$(mktemp -d)
SSHD_PID=
SOAK_PID=

cleanup() {
    [ -n "$SOAK_PID" ] && kill "$SOAK_PID" 2>/dev/null || true
    remove_remote_network "$CAP_NS" "$SND_NS" "$WORK"
}
trap cleanup EXIT

make_remote_network "$CAP_NS" "$SND_NS" "$CAP_IF" "$SND_IF" "$SSH_A" "$SSH_B" "$ADDRESS" 10.98.8.2
start_ssh_host "$WORK" "$CAP_NS" "$ADDRESS"

TMPDIR="$WORK" HOME="$WORK/home" ip netns exec "$SND_NS" "$SOAK" unused $((DURATION + 6)) \
    --remote "root@$ADDRESS:2222" "$CAP_IF" >"$WORK/soak.out" 2>"$WORK/soak.err" &
SOAK_PID=$!
wait_until_capturing "$WORK" 200
sleep 2 # tcpdump over there starts after the stream's header arrives
sent_line=$(ip netns exec "$SND_NS" "$INJECT" "$SND_IF" mixed "$DURATION" "$RATE")
wait "$SOAK_PID"
SOAK_PID=
read_soak_result "$WORK"
read -r sent achieved <<<"$sent_line"
captured=$(soak_value captured)
echo "sent=$sent (${achieved}/s) captured=$captured in-file=$(soak_value in-file) lost=$((sent - captured))"
print_growth ssh
