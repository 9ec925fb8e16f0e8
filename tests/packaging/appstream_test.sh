#!/bin/sh
# The AppStream metainfo: accepted by appstreamcli, and telling the same as
# the desktop entry (the entry it launches, the capture types it opens).
# Usage: appstream_test.sh METAINFO DESKTOP_ENTRY
set -u
metainfo=$1
desktop=$2
command -v appstreamcli >/dev/null || { echo "SKIP: appstreamcli is not installed (tools/install-deps.sh installs appstream)"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

appstreamcli validate --no-net --no-color "$metainfo" >"$work/validate" 2>&1 || { fail "appstreamcli validate:"; cat "$work/validate"; }
id="$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")"
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "the file is not named after its id $id"
launchable="$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")"
[ "$launchable" = "$(basename "$desktop")" ] || fail "launchable $launchable is not the desktop entry $(basename "$desktop")"
sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo" | sort >"$work/metainfo-types"
sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort >"$work/desktop-types"
[ -s "$work/desktop-types" ] || fail "the desktop entry declares no types"
cmp -s "$work/metainfo-types" "$work/desktop-types" || fail "media types differ from the desktop entry's: $(tr '\n' ' ' <"$work/metainfo-types")"
exit $failed
