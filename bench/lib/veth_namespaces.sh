# Sourced by the capture benches (run as root).

# make_veth_namespaces CAPTURE_NS SENDER_NS CAPTURE_IF SENDER_IF
# Two network namespaces with IPv6 off, so that their interfaces send no
# frames of their own, and a veth pair from one to the other; the capture end
# gets 10.98.0.1/24. Both ends stay down: the caller brings them up.
make_veth_namespaces() {
    local cap_ns=$1 snd_ns=$2 cap_if=$3 snd_if=$4 ns
    ip netns add "$cap_ns"
    ip netns add "$snd_ns"
    for ns in "$cap_ns" "$snd_ns"; do
        ip netns exec "$ns" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    done
    ip link add "$cap_if" type veth peer name "$snd_if"
    ip link set "$cap_if" netns "$cap_ns"
    ip link set "$snd_if" netns "$snd_ns"
    ip -n "$cap_ns" address add 10.98.0.1/24 dev "$cap_if"
}

# remove_veth_namespaces CAPTURE_NS SENDER_NS: both namespaces, and with
# them the veth pair; quiet when they are gone already.
remove_veth_namespaces() {
    ip netns delete "$1" 2>/dev/null || true
    ip netns delete "$2" 2>/dev/null || true
}
