#!/bin/sh
# Makes veth_traffic.pcap: real kernel traffic on a veth pair between two
# network namespaces (ARP, IPv6 neighbour discovery, ICMP and ICMPv6 echo, a
# broadcast ping, TCP to a small HTTP server, UDP datagrams, and 802.1Q
# tagged frames sent through a packet socket), captured by tcpdump on one end.
#   sudo tests/data/make_veth_traffic.sh OUTPUT.pcap
set -eu
out="$(realpath "$1")"
a="exa$$"; b="exb$$"
dump=""; http=""; http6=""
cleanup() {
    for pid in $dump $http $http6; do kill "$pid" 2>/dev/null || true; done
    ip netns del "$a" 2>/dev/null || true; ip netns del "$b" 2>/dev/null || true
}
trap cleanup EXIT
ip netns add "$a"; ip netns add "$b"
ip link add va netns "$a" type veth peer name vb netns "$b"
for side in "$a va 1" "$b vb 2"; do
    set -- $side
    ip -n "$1" link set lo up
    ip -n "$1" link set "$2" up
    ip -n "$1" addr add "10.77.0.$3/24" dev "$2"
    ip -n "$1" addr add "fd77::$3/64" dev "$2" nodad
done
ip netns exec "$b" sysctl -qw net.ipv4.icmp_echo_ignore_broadcasts=0
ip netns exec "$a" tcpdump -i va -s 262144 -U -w "$out" 2>/dev/null &
dump=$!
sleep 1
ip netns exec "$b" python3 -m http.server 8080 --bind 10.77.0.2 >/dev/null 2>&1 &
http=$!
ip netns exec "$b" python3 -m http.server 8081 --bind fd77::2 >/dev/null 2>&1 &
http6=$!
sleep 1
# Echo requests through raw sockets (no ping program needed): plain, large, broadcast, IPv6.
ip netns exec "$a" python3 -c "
import socket, struct, time
def checksum(b):
    if len(b) % 2: b += b'\\0'
    s = sum(struct.unpack('!%dH' % (len(b) // 2), b))
    s = (s >> 16) + (s & 0xffff); s += s >> 16
    return ~s & 0xffff
def echo(sequence, size):
    body = struct.pack('!BBHHH', 8, 0, 0, 0x77, sequence) + b'p' * size
    return body[:2] + struct.pack('!H', checksum(body)) + body[4:]
v4 = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
v4.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
for n, (host, size) in enumerate([('10.77.0.2', 56)] * 3 + [('10.77.0.2', 1400)] * 2 + [('10.77.0.255', 56)] * 2):
    v4.sendto(echo(n, size), (host, 0)); time.sleep(0.1)
v6 = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
for n in range(3):
    body = struct.pack('!BBHHH', 128, 0, 0, 0x77, n) + b'six'
    v6.sendto(body, ('fd77::2', 0)); time.sleep(0.1)
"
for i in 1 2 3; do
    ip netns exec "$a" python3 -c "import urllib.request; urllib.request.urlopen('http://10.77.0.2:8080/').read()"
    ip netns exec "$a" python3 -c "import urllib.request; urllib.request.urlopen('http://[fd77::2]:8081/').read()"
done
ip netns exec "$a" python3 -c "
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for port in (53, 123, 5000, 5001, 6000):
    s.sendto(b'x' * (port % 700), ('10.77.0.2', port))
s6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
s6.sendto(b'six', ('fd77::2', 5002))
# a TCP connection refused (RST) on a closed port
t = socket.socket(); t.settimeout(1)
try: t.connect(('10.77.0.2', 9999))
except OSError: pass
# tagged frames (VLAN 77 and 78) holding IPv4 UDP, sent as they are
import struct
raw = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
raw.bind(('va', 0))
def checksum(b):
    s = sum(struct.unpack('!10H', b))
    s = (s >> 16) + (s & 0xffff); s += s >> 16
    return ~s & 0xffff
for vid, port in ((77, 5000), (77, 53), (78, 5000)):
    payload = b'tagged'
    udp = struct.pack('!HHHH', 40000, port, 8 + len(payload), 0) + payload
    ip = struct.pack('!BBHHHBBH4s4s', 0x45, 0, 20 + len(udp), 1, 0, 64, 17, 0,
                     socket.inet_aton('10.78.0.1'), socket.inet_aton('10.78.0.2'))
    ip = ip[:10] + struct.pack('!H', checksum(ip)) + ip[12:]
    frame = bytes.fromhex('ffffffffffff') + bytes.fromhex('020000000077') + struct.pack('!HH', 0x8100, vid) + b'\x08\x00' + ip + udp
    raw.send(frame)
"
sleep 1
kill "$http" "$http6"
kill -INT "$dump"
wait "$dump" || true
dump=""; http=""; http6=""
