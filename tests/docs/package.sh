#!/usr/bin/env bash
# cpack, run from any folder, writes the Debian package into the build folder only; the
# package holds the stripped programs, compressed manual pages, the copyright and changelog,
# the bash completion, section utils, an extended description and dependencies computed
# from the binaries; lintian reports no error and no warning but the accepted ones listed
# with their reasons in packaging/lintian-accepted.
set -euo pipefail
top="$1"
build="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

rm -f "$build"/swapwright_*.deb
(cd "$work" && cpack --config "$build/CPackConfig.cmake" >"$work.log" 2>&1) ||
    { cat "$work.log"; rm -f "$work.log"; exit 1; }
rm -f "$work.log"
[ -z "$(ls -A "$work")" ] || fail "cpack left files where it ran: $(ls -A "$work")"
debs=("$build"/swapwright_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no package in $build"; exit 1; }
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for f in usr/bin/swapwright usr/bin/restora usr/share/man/man1/swapwright.1.gz \
         usr/share/man/man1/restora.1.gz usr/share/doc/swapwright/copyright \
         usr/share/doc/swapwright/changelog.Debian.gz \
         usr/share/bash-completion/completions/swapwright \
         usr/share/bash-completion/completions/restora; do
    grep -qx "\./$f" <<<"$contents" || fail "the package lacks $f"
done
dpkg-deb -x "$deb" "$work/root"
for program in swapwright restora; do
    readelf -S "$work/root/usr/bin/$program" | grep -q '\.symtab' && fail "$program is not stripped"
done
head -n 1 "$work/root/usr/share/doc/swapwright/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is $(dpkg-deb -f "$deb" Section)"
description=$(dpkg-deb -f "$deb" Description)
[ "$(wc -l <<<"$description")" -gt 1 ] || fail "no extended description"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6 libpcre2-8-0; do
    grep -q "$library (>= " <<<"$depends" || fail "Depends lacks $library: $depends"
done

accepted=$(sed -n 's/^\([a-z0-9-][a-z0-9-]*\): *[^ ].*/\1/p' "$top/packaging/lintian-accepted")
report=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null) || true
while read -r kind _ tag _; do
    case $kind in
        E:) fail "lintian error: $tag" ;;
        W:) grep -qx -- "$tag" <<<"$accepted" || fail "lintian warning not accepted: $tag" ;;
    esac
done <<<"$report"
[ $status -eq 0 ] || echo "$report"
exit $status
