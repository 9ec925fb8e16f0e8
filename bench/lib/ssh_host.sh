# Sourced by the remote capture benches (run as root, inside a mount
# namespace of their own): Debian's sshd as the "remote host".

# start_ssh_host WORK NAMESPACE ADDRESS
# Keys made in WORK; root's home in this mount namespace becomes WORK/home
# (known_hosts and the client key there), and sshd listens on ADDRESS:2222
# inside NAMESPACE. Sets SSHD_PID (and MADE_RUN_SSHD when it made /run/sshd);
# remove_remote_network undoes it.
start_ssh_host() {
    local WORK=$1 CAP_NS=$2 ADDRESS=$3
    # Keys made here; root's home in this mount namespace is $WORK/home.
    mkdir -p -m 0700 "$WORK/home/.ssh"
    ssh-keygen -q -t ed25519 -N '' -C '' -f "$WORK/host_key"
    ssh-keygen -q -t ed25519 -N '' -C '' -f "$WORK/home/.ssh/id_ed25519"
    cp "$WORK/home/.ssh/id_ed25519.pub" "$WORK/authorized_keys"
    echo "[$ADDRESS]:2222 $(cat "$WORK/host_key.pub")" >"$WORK/home/.ssh/known_hosts"
    awk -F: -v OFS=: -v home="$WORK/home" '$1 == "root" { $6 = home } { print }' /etc/passwd >"$WORK/passwd"
    chmod 0644 "$WORK/passwd"
    mount --bind "$WORK/passwd" /etc/passwd
    [ -d /run/sshd ] || { mkdir -m 0755 /run/sshd; MADE_RUN_SSHD=1; }
    cat >"$WORK/sshd_config" <<CONFIG
ListenAddress $ADDRESS:2222
HostKey $WORK/host_key
PidFile $WORK/sshd.pid
AuthorizedKeysFile $WORK/authorized_keys
UsePAM no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
StrictModes no
CONFIG
    ip netns exec "$CAP_NS" /usr/sbin/sshd -D -e -f "$WORK/sshd_config" 2>"$WORK/sshd.log" &
    SSHD_PID=$!
    for _ in $(seq 100); do grep -q "Server listening" "$WORK/sshd.log" && break; sleep 0.05; done
}

# make_remote_network CAP_NS SND_NS CAP_IF SND_IF SSH_A SSH_B ADDRESS PEER
# The capture pair (make_veth_namespaces) and a second veth pair for ssh:
# SSH_A (ADDRESS/24) in CAP_NS, the "remote host", and SSH_B (PEER/24) in
# SND_NS, where the window runs; all four ends up.
make_remote_network() {
    local cap_ns=$1 snd_ns=$2 cap_if=$3 snd_if=$4 ssh_a=$5 ssh_b=$6 address=$7 peer=$8 pair
    make_veth_namespaces "$cap_ns" "$snd_ns" "$cap_if" "$snd_if"
    ip link add "$ssh_a" type veth peer name "$ssh_b"
    ip link set "$ssh_a" netns "$cap_ns"
    ip link set "$ssh_b" netns "$snd_ns"
    ip -n "$cap_ns" address add "$address/24" dev "$ssh_a"
    ip -n "$snd_ns" address add "$peer/24" dev "$ssh_b"
    for pair in "$cap_ns $cap_if" "$snd_ns $snd_if" "$cap_ns $ssh_a" "$snd_ns $ssh_b"; do
        set -- $pair
        ip -n "$1" link set "$2" up
    done
}

# remove_remote_network CAP_NS SND_NS WORK
# Undoes start_ssh_host and make_remote_network: sshd and whatever else runs
# in CAP_NS, both namespaces, the bind mount of /etc/passwd, /run/sshd when
# start_ssh_host made it, and WORK.
remove_remote_network() {
    local cap_ns=$1 snd_ns=$2 work=$3 pid
    [ -n "${SSHD_PID:-}" ] && kill "$SSHD_PID" 2>/dev/null && wait "$SSHD_PID" 2>/dev/null || true
    for pid in $(ip netns pids "$cap_ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
    remove_veth_namespaces "$cap_ns" "$snd_ns"
    umount /etc/passwd 2>/dev/null || true
    [ -n "${MADE_RUN_SSHD:-}" ] && rmdir /run/sshd 2>/dev/null || true
    rm -rf "$work"
}
