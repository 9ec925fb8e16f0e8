#!/usr/bin/env bash
# Remote capture over ssh: frames injected on one end of a veth pair at a
# fixed rate are captured on the other end by tcpdump on a "remote host" (a
# namespace running Debian's sshd, reached over a second veth pair with keys
# made here) and streamed back over ssh, either into our capture
# (capture_record --remote: the session as "Capture on a Remote Host..." runs
# it) or into a file as a user would (`ssh ... tcpdump -U -w - > file`).
# Each run ends the remote tcpdump with SIGINT, so that it prints its own
# counts and the stream ends after the last frame: frames sent, frames that
# reached the file, and tcpdump's kernel drops for each, one run after the
# other (each alone on the machine), REPEAT times.
#
#   sudo bench/remote_capture.sh [BUILD_DIR] [SECONDS] [FRAMES_PER_SECOND] [FRAME_BYTES]
#
# Needs root, openssh-server, openssh-client and tcpdump. Runs in a mount
# namespace of its own: the passwd file that points ssh at the bench's keys
# never shows outside it. Nothing leaves the machine.
set -euo pipefail

if [ -z "${REMOTE_BENCH_INSIDE:-}" ]; then
    [ "$(id -u)" = 0 ] || { echo "remote_capture: needs root" >&2; exit 1; }
    export REMOTE_BENCH_INSIDE=1
    exec unshare --mount --propagation private "$0" "$@"
fi
. "$(dirname "${BASH_SOURCE[0]}")/lib/veth_namespaces.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib/ssh_host.sh"

BUILD=${1:-$(dirname "$0")/../build}
SECONDS_PER_RUN=${2:-5}
RATE=${3:-100000}
SIZE=${4:-512}
REPEAT=${REPEAT:-2}
RECORD="$BUILD/bench/capture_record"
INJECT="$BUILD/bench/capture_inject"
[ -x "$RECORD" ] && [ -x "$INJECT" ] || { echo "build capture_record and capture_inject in $BUILD" >&2; exit 1; }
for program in /usr/sbin/sshd /usr/bin/ssh /usr/bin/tcpdump; do
    [ -x "$program" ] || { echo "$program missing (tools/install-deps.sh)" >&2; exit 1; }
done

SUFFIX=$$
CAP_NS=qmkr-cap-$SUFFIX
SND_NS=qmkr-snd-$SUFFIX
CAP_IF=qmrc$SUFFIX
SND_IF=qmrs$SUFFIX
SSH_A=qmrx$SUFFIX
SSH_B=qmry$SUFFIX
ADDRESS=10.98.7.1
WORK=$(mktemp -d)
SSHD_PID=

cleanup() {
    remove_remote_network "$CAP_NS" "$SND_NS" "$WORK"
}
trap cleanup EXIT

make_remote_network "$CAP_NS" "$SND_NS" "$CAP_IF" "$SND_IF" "$SSH_A" "$SSH_B" "$ADDRESS" 10.98.7.2

start_ssh_host "$WORK" "$CAP_NS" "$ADDRESS"

# The remote tcpdump of the running capture, once it has started.
remote_tcpdump() {
    for _ in $(seq 200); do
        for pid in $(ip netns pids "$CAP_NS"); do
            [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = tcpdump ] && { echo "$pid"; return; }
        done
        sleep 0.05
    done
    return 1
}

# One run; $1 names the receiver, the rest is its command (run in the sender
# namespace, where ssh reaches the host). Prints: sent, in file, tcpdump's
# kernel drops.
run() {
    local name=$1 out="$WORK/$1.cap" err="$WORK/$1.err"
    shift
    rm -f "$out"
    ip netns exec "$SND_NS" "$@" >"$WORK/$name.out" 2>"$err" &
    local receiver=$!
    local tcpdump
    tcpdump=$(remote_tcpdump)
    sleep 1
    local sent achieved
    read -r sent achieved < <(ip netns exec "$SND_NS" "$INJECT" "$SND_IF" "$SIZE" "$SECONDS_PER_RUN" "$RATE")
    sleep 1
    kill -INT "$tcpdump"
    wait "$receiver" || true
    local in_file dropped captured
    in_file=$("$RECORD" --count "$out" 2>/dev/null || echo 0)
    # tcpdump's counts: on its standard error, or inside our capture's message.
    tr -d '\r' <"$err" >"$err.lines"
    dropped=$(sed -n 's/^\([0-9]*\) packets\{0,1\} dropped by kernel$/\1/p' "$err.lines" | head -1)
    captured=$(sed -n 's/^\([0-9]*\) packets\{0,1\} captured$/\1/p' "$err.lines" | head -1)
    printf '%-22s %9s %10s %10s %10s %10s %8s\n' "$name" "$sent" "$achieved" "${captured:-?}" \
        "$in_file" "$((sent - in_file))" "${dropped:-?}"
}

printf 'remote capture over ssh: %s-byte frames at %s/s for %ss, one run after the other\n' \
    "$SIZE" "$RATE" "$SECONDS_PER_RUN"
printf '%-22s %9s %10s %10s %10s %10s %8s\n' receiver sent sent/s "tcpdump" "in file" "lost" "dropped"
for round in $(seq "$REPEAT"); do
    run "brindle-remote" "$RECORD" --remote "root@$ADDRESS:2222" "$CAP_IF" "$WORK/brindle-remote.cap"
    run "ssh-tcpdump-to-file" sh -c "exec ssh -o BatchMode=yes -T -p 2222 -- root@$ADDRESS \
        'tcpdump -i $CAP_IF -U -w -' > '$WORK/ssh-tcpdump-to-file.cap'"
done
