#!/bin/sh
# The manual pages: no warning from mandoc's lint, groff or man, a NAME line
# the whatis index can read, and brindle-cli(1)'s synopsis names every form
# that brindle-cli --help lists.
# Usage: man_pages_test.sh MAN_DIR BRINDLE_CLI
set -u
man_dir=$1
cli=$2
for tool in mandoc groff lexgrog man; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/install-deps.sh installs it)"; exit 77; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for page in brindle.1 brindle-cli.1 brindle-capture.8; do
    file="$man_dir/$page"
    [ -s "$file" ] || { fail "$file is missing"; continue; }
    mandoc -Tlint -W all "$file" >"$work/lint" 2>&1
    [ -s "$work/lint" ] && fail "mandoc on $page:" && cat "$work/lint"
    groff -man -Tutf8 -ww -z "$file" 2>"$work/groff"
    [ -s "$work/groff" ] && fail "groff on $page:" && cat "$work/groff"
    name="${page%.*}"
    lexgrog "$file" >"$work/whatis" 2>&1 || fail "lexgrog cannot read the NAME of $page: $(cat "$work/whatis")"
    grep -qi -- "\"$name - " "$work/whatis" || fail "NAME of $page is not \"$name - ...\": $(cat "$work/whatis")"
    MANWIDTH=80 man --warnings -l "$file" >"$work/$page.txt" 2>"$work/man" || fail "man -l $page failed"
    [ -s "$work/man" ] && fail "man -l on $page:" && cat "$work/man"
    grep -q '^SYNOPSIS' "$work/$page.txt" || fail "$page renders without a SYNOPSIS"
done

# Each usage line of the program, as the manual's synopsis renders it.
"$cli" --help >"$work/usage" || fail "brindle-cli --help failed"
sed -n 's/^\(usage:\)\{0,1\} *\(brindle-cli .*\)$/\2/p' "$work/usage" >"$work/forms"
[ "$(wc -l <"$work/forms")" -ge 7 ] || fail "too few usage lines in brindle-cli --help"
sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' "$work/brindle-cli.1.txt" | sed 's/^ *//' >"$work/synopsis"
while IFS= read -r form; do
    case $form in
        *"--help | --version") grep -qx 'brindle-cli --help' "$work/synopsis" && grep -qx 'brindle-cli --version' "$work/synopsis" \
            || fail "the synopsis lacks --help or --version" ;;
        *) grep -qxF -- "$form" "$work/synopsis" || fail "the synopsis of brindle-cli(1) lacks: $form" ;;
    esac
done <"$work/forms"
exit $failed
