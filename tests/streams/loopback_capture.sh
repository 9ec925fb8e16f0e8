#!/bin/bash
# Makes a real capture for the peer comparison: inside a network namespace
# of its own (so nothing else is on its loopback and nothing leaves), TCP
# connections and UDP exchanges over a loopback that drops, delays and
# reorders packets, captured by tcpdump. Usage: loopback_capture.sh OUT.pcap
set -eu
out=$1
if [ "${BRINDLE_IN_NAMESPACE:-}" != 1 ]; then
    exec env BRINDLE_IN_NAMESPACE=1 unshare --net "$0" "$@"
fi
ip link set lo up
ip link set lo mtu 1500
# One send, one segment: no corking behind the program's back.
sysctl -q -w net.ipv4.tcp_autocorking=0 2>/dev/null || true
# Segments dropped after the capture saw them come again (retransmissions);
# segments dropped before it are seen only when sent again, after those
# behind them (out of order). Where nft is missing the traffic is plain.
if command -v nft >/dev/null; then
    nft add table inet lossy
    nft add chain inet lossy in '{ type filter hook input priority 0; }'
    nft add chain inet lossy out '{ type filter hook output priority 0; }'
    nft add rule inet lossy in meta l4proto tcp numgen random mod 100 '<' 3 drop
    nft add rule inet lossy out meta l4proto tcp numgen random mod 100 '<' 3 drop
fi
# Immediate mode: packets are written as they come, none wait in a
# half-filled block for its timeout when the capture ends.
tcpdump -i lo --immediate-mode -U -s 0 -w "$out" 2>/dev/null &
dump=$!
# However the traffic ends, the capture ends with it.
trap 'kill -INT "$dump" 2>/dev/null; wait "$dump" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
sleep 0.3
python3 - <<'PY'
import os, random, socket, struct, threading

random.seed(31)
# Connections 1 and 2 use the same client port: one conversation's ends
# twice, two connections; connection 1 ends with a reset, so that its ends
# are free at once. Connection 3 goes over IPv6.
CONNECTIONS = [("127.0.0.1", 0), ("127.0.0.1", 45000), ("127.0.0.1", 45000), ("::1", 0)]
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 8080))
server.listen(8)
server6 = socket.socket(socket.AF_INET6)
server6.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server6.bind(("::1", 8080))
server6.listen(8)

def small_segments(sock):
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 1400)

def send_in_pieces(sock, data):
    for at in range(0, len(data), 1400):
        sock.sendall(data[at:at + 1400])

server.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 1400)
server6.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 1400)

def serve():
    for host, _ in CONNECTIONS:
        conn, _ = (server6 if ":" in host else server).accept()
        while True:
            data = conn.recv(65536)
            if not data or data.endswith(b"END\n"):
                break
        small_segments(conn)
        send_in_pieces(conn, random.randbytes(300000) + b"\r\nbye\r\n")
        conn.close()

# A failure ends the script (no thread left waiting), and nothing waits for ever.
socket.setdefaulttimeout(20)
thread = threading.Thread(target=serve, daemon=True)
thread.start()
for i, (host, port) in enumerate(CONNECTIONS):
    client = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET)
    client.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    small_segments(client)
    if port:
        client.bind((host, port))
    client.connect((host, 8080))
    client.sendall(b"GET /%d HTTP/1.1\r\nHost: example.test\r\n\r\n" % i)
    send_in_pieces(client, random.randbytes(20000 * (i + 1)))
    client.sendall(b"END\n")
    while client.recv(65536):
        pass
    if i == 1:
        client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    client.close()
thread.join(20)

udp_server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp_server.bind(("127.0.0.1", 5353))
udp_client = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for i in range(5):
    udp_client.sendto(b"query %d" % i + os.urandom(i), ("127.0.0.1", 5353))
    data, peer = udp_server.recvfrom(2048) if i % 2 == 0 else (None, None)
    if peer:
        udp_server.sendto(b"answer " + data, peer)
PY
sleep 1.5
