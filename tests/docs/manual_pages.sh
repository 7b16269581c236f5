#!/usr/bin/env bash
# Every manual page passes mandoc's lint and groff's warnings (for a UTF-8 and an ASCII
# terminal) without a single message, renders no line wider than 80 columns, shows a
# SYNOPSIS through man, and names the package version given as the second argument in its
# title line.
set -euo pipefail
version="$2"
status=0
fail() { echo "$1: $2"; status=1; }
for page in "$1"/*.1; do
    lint=$(mandoc -Tlint -W style "$page" 2>&1) || true
    [ -z "$lint" ] || fail "$page" "$lint"
    # man renders for the locale: UTF-8, or plain ASCII elsewhere, where a glyph the device
    # lacks would vanish from the text.
    for device in utf8 ascii; do
        warnings=$(groff -ww -man -T"$device" -z "$page" 2>&1)
        [ -z "$warnings" ] || fail "$page" "-T$device: $warnings"
    done
    wide=$(mandoc -Tascii "$page" | col -bx | awk 'length > 80 { print NR ": " $0 }')
    [ -z "$wide" ] || fail "$page" "rendered lines wider than 80 columns:
$wide"
    man -l "$page" 2>&1 | grep -q "SYNOPSIS" || fail "$page" "man -l shows no SYNOPSIS"
    head -n 1 "$page" | grep -q " \"[a-z]* $version\" " ||
        fail "$page" "title line does not name version $version: $(head -n 1 "$page")"
done
exit $status
