#!/bin/sh
# Builds the Debian package from build/, installs it, checks that the installed
# brindle-cli lists a small capture exactly as the built one does and that the
# capture helper is root:brindle, mode 0750, with the capture capabilities,
# that man, bash-completion and AppStream find what is theirs, and purges the package again (its group too). Safe to run again after an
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
         /usr/share/icons/hicolor/scalable/apps/brindle.svg /usr/share/doc/brindle/copyright \
         /usr/share/man/man1/brindle.1.gz /usr/share/man/man1/brindle-cli.1.gz /usr/share/man/man8/brindle-capture.8.gz \
         /usr/share/bash-completion/completions/brindle-cli /usr/share/metainfo/org.qztr.brindle.metainfo.xml; do
    [ -f "$f" ] || { echo "package-check: $f not installed" >&2; exit 1; }
done
cmp -s LICENSE /usr/share/doc/brindle/copyright || { echo "package-check: copyright is not the licence" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libpcap || { echo "package-check: no runtime dependencies declared" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libndpi || { echo "package-check: nDPI is not a runtime dependency" >&2; exit 1; }
[ "$(stat -c '%U:%G %a' /usr/bin/brindle-capture)" = "root:brindle 750" ] \
    || { echo "package-check: brindle-capture is $(stat -c '%U:%G %a' /usr/bin/brindle-capture)" >&2; exit 1; }
getcap /usr/bin/brindle-capture | grep -q 'cap_net_admin,cap_net_raw=ep' \
    || { echo "package-check: brindle-capture has no capture capabilities: $(getcap /usr/bin/brindle-capture)" >&2; exit 1; }

# Found the way users find them: man by name, the completion by bash-completion's loader.
for page in brindle brindle-cli brindle-capture; do
    man -w "$page" 2>/dev/null | grep -q "^/usr/share/man/" || { echo "package-check: man $page finds no installed page" >&2; exit 1; }
done
if [ -r /usr/share/bash-completion/bash_completion ]; then
    bash -c '. /usr/share/bash-completion/bash_completion && __load_completion brindle-cli && complete -p brindle-cli' 2>/dev/null \
        | grep -q _brindle_cli || { echo "package-check: bash-completion does not load the brindle-cli completion" >&2; exit 1; }
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net /usr/share/metainfo/org.qztr.brindle.metainfo.xml >/dev/null \
        || { echo "package-check: the installed metainfo does not validate" >&2; exit 1; }
fi
version="$(dpkg-deb -f "$deb" Version)"
[ "$(/usr/bin/brindle-cli --version)" = "brindle-cli $version" ] \
    || { echo "package-check: brindle-cli --version is not the package's $version" >&2; exit 1; }

build/bench/gen_capture 50 "$work/small.pcap" >/dev/null
TZ=UTC /usr/bin/brindle-cli list "$work/small.pcap" >"$work/installed.txt"
TZ=UTC build/tools/brindle-cli list "$work/small.pcap" >"$work/built.txt"
[ "$(wc -l <"$work/installed.txt")" -eq 51 ] || { echo "package-check: wrong line count" >&2; exit 1; }
cmp -s "$work/installed.txt" "$work/built.txt" || { echo "package-check: installed list differs" >&2; exit 1; }

$SUDO dpkg -P brindle >/dev/null
[ ! -e /usr/bin/brindle-cli ] && [ ! -e /usr/share/man/man1/brindle-cli.1.gz ] && ! getent group brindle >/dev/null || { echo "package-check: not removed" >&2; exit 1; }
echo "package-check: $(basename "$deb") built, installed (helper root:brindle 0750 with its capabilities; man pages, completion and metainfo found), listed 50 packets, removed"
