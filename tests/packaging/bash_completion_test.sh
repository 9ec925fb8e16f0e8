#!/bin/bash
# brindle-cli's completion, run by bash as bash-completion runs it: the
# command words (the same as brindle-cli --help lists), capture files and
# folders for FILE, nothing for the arguments after it.
# Usage: bash_completion_test.sh COMPLETION_FILE BRINDLE_CLI
set -u
completion=$1
cli=$2
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "SKIP: bash-completion is not installed (tools/install-deps.sh installs it)"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# shellcheck source=/dev/null
. "$framework"
# shellcheck source=/dev/null
. "$completion"
[ "$(complete -p brindle-cli)" = "complete -F _brindle_cli brindle-cli" ] || fail "not registered: $(complete -p brindle-cli 2>&1)"

# Completes the line up to its end; the words it offers, sorted, joined by |.
# (Folders come without their slash: bash adds it when it shows them.)
offered() {
    local line=$1
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _brindle_cli brindle-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | tr '\n' '|' | sed 's/|$//'
}

expect() {
    local got
    got="$(offered "$1")"
    [ "$got" = "$2" ] || fail "'$1': offered '$got', expected '$2'"
}

commands="$("$cli" --help | sed -n 's/^\(usage:\)\{0,1\} *brindle-cli \([a-z]*\) FILE.*/\2/p' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
[ "$commands" = "conversations endpoints find follow hex list parse stats verify" ] || fail "brindle-cli --help lists the commands '$commands'"
expect "brindle-cli " "--help|--version|$(echo "$commands" | tr ' ' '|')"
expect "brindle-cli s" "stats"
expect "brindle-cli e" "endpoints"
expect "brindle-cli --v" "--version"

cd "$work" || exit 1
mkdir "captures" "other folder"
touch a.pcap B.CAP c.pcapng "with space.cap" notes.txt trace.pcap.txt captures/in.cap
for command in list hex parse find stats conversations endpoints verify follow; do
    expect "brindle-cli $command " "B.CAP|a.pcap|c.pcapng|captures|other folder|with space.cap"
done
expect "brindle-cli list w" "with space.cap"
expect "brindle-cli stats captures/" "captures/in.cap"
expect "brindle-cli hex a.pcap " ""
expect "brindle-cli find a.pcap TEXT " ""
expect "brindle-cli follow a.pcap 3 " "--raw"
expect "brindle-cli follow a.pcap 3 --raw " "a|b"
expect "brindle-cli follow a.pcap " ""
expect "brindle-cli frobnicate " ""
exit $failed
