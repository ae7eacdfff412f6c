#!/usr/bin/env bash
# The desktop files as a packager's tools read them: the menu entry, the ".chek" MIME type
# (a file of that name is known as a sample, and the entry opens it), the manual pages made
# from data/*.1.in (in MAN) with the program's VERSION, and the changelog.
# Usage: check_data.sh DATA MAN VERSION
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: ${0##*/} DATA_FOLDER MAN_FOLDER VERSION" >&2; exit 64; }
data=$1 man=$2 version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$data/chekprint.desktop" || fail "desktop entry"
fi
grep -qx 'Exec=chekprint %f' "$data/chekprint.desktop" || fail "the entry takes no file"
type=$(sed -n 's/^MimeType=\(.*\);$/\1/p' "$data/chekprint.desktop")
[[ -n $type ]] || fail "the entry names no MIME type"

xmllint --noout "$data/chekprint-mime.xml" || fail "MIME XML"
mkdir -p "$work/mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$data/chekprint-mime.xml" "$work/mime/packages/"
update-mime-database "$work/mime" >/dev/null 2>&1 || fail "update-mime-database"
grep -qx "50:$type:\\*.chek" "$work/mime/globs2" || fail "*.chek is not $type"

for source in "$data"/*.1.in; do
    page=$man/$(basename "$source" .in)
    [[ -f $page ]] || fail "$page was not made from $source"
    out=$(LC_ALL=C.UTF-8 groff -k -Tutf8 -man -ww -z "$page" 2>&1) || fail "$page"
    [[ -z $out ]] || fail "$page: $out"
    grep -q "^\.TH .* \"chekprint $version\" " "$page" || fail "$page does not name version $version"
done
if command -v dpkg-parsechangelog >/dev/null; then
    [[ $(dpkg-parsechangelog -l "$data/changelog" -S Version) == "$version" ]] ||
        fail "data/changelog's newest entry is not version $version"
fi
echo "desktop entry, MIME type and manual pages: ok"
