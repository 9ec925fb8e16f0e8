# Sourced by the remote capture benches (run as root, inside a mount
# namespace of their own): Debian's sshd as the "remote host".

# start_ssh_host WORK NAMESPACE ADDRESS
# Keys made in WORK; root's home in this mount namespace becomes WORK/home
# (known_hosts and the client key there), and sshd listens on ADDRESS:2222
# inside NAMESPACE. Sets SSHD_PID (and MADE_RUN_SSHD when it made /run/sshd);
# the caller's clean-up kills sshd, unmounts /etc/passwd and removes /run/sshd.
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
