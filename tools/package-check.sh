#!/bin/sh
# Builds the Debian package from build/, installs it, checks that the installed
# brindle-cli lists a small capture exactly as the built one does and that the
# capture helper is root:brindle, mode 0750, with the capture capabilities,
# and purges the package again (its group too). Safe to run again after an
# interrupted run.
set -eu
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
work="$(mktemp -d)"
trap '$SUDO dpkg -P brindle >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

(cd build && cpack -G DEB -B "$work" >/dev/null)
deb="$(ls "$work"/brindle_*.deb)"
$SUDO dpkg -r brindle >/dev/null 2>&1 || true
$SUDO dpkg -i "$deb" >/dev/null
for f in /usr/bin/Brindle /usr/bin/brindle-cli /usr/bin/brindle-capture /usr/share/applications/brindle.desktop \
         /usr/share/icons/hicolor/scalable/apps/brindle.svg /usr/share/doc/brindle/copyright; do
    [ -f "$f" ] || { echo "package-check: $f not installed" >&2; exit 1; }
done
cmp -s LICENSE /usr/share/doc/brindle/copyright || { echo "package-check: copyright is not the licence" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libpcap || { echo "package-check: no runtime dependencies declared" >&2; exit 1; }
[ "$(stat -c '%U:%G %a' /usr/bin/brindle-capture)" = "root:brindle 750" ] \
    || { echo "package-check: brindle-capture is $(stat -c '%U:%G %a' /usr/bin/brindle-capture)" >&2; exit 1; }
getcap /usr/bin/brindle-capture | grep -q 'cap_net_admin,cap_net_raw=ep' \
    || { echo "package-check: brindle-capture has no capture capabilities: $(getcap /usr/bin/brindle-capture)" >&2; exit 1; }

build/bench/gen_capture 50 "$work/small.pcap" >/dev/null
TZ=UTC /usr/bin/brindle-cli list "$work/small.pcap" >"$work/installed.txt"
TZ=UTC build/tools/brindle-cli list "$work/small.pcap" >"$work/built.txt"
[ "$(wc -l <"$work/installed.txt")" -eq 51 ] || { echo "package-check: wrong line count" >&2; exit 1; }
cmp -s "$work/installed.txt" "$work/built.txt" || { echo "package-check: installed list differs" >&2; exit 1; }

$SUDO dpkg -P brindle >/dev/null
[ ! -e /usr/bin/brindle-cli ] && ! getent group brindle >/dev/null || { echo "package-check: not removed" >&2; exit 1; }
echo "package-check: $(basename "$deb") built, installed (helper root:brindle 0750 with its capabilities), listed 50 packets, removed"
