#!/usr/bin/env bash
# NEWS and the Debian changelog made from it agree: the changelog, made again here from NEWS
# by other means (awk, date), is the same bytes as the build's; dpkg-parsechangelog reads
# it without a warning; the newest version is the project's and the versions go down.
# Arguments: the source folder, the build folder, the project's version.
set -euo pipefail
top="$1"
build="$2"
version="$3"
changelog="$build/packaging/changelog.Debian"
maintainer=$(sed -n 's/^set(SW_MAINTAINER "\(.*\)")$/\1/p' "$top/packaging/CMakeLists.txt")
status=0
fail() { echo "FAIL: $*"; status=1; }

# Each "Version X (DATE)" heading with the indented lines under it: one entry.
expected=$(awk -v maintainer="$maintainer" '
    function close_entry(    command, stamp) {
        if (!open) return
        command = "date -u -R -d " day
        command | getline stamp
        close(command)
        printf "\n -- %s  %s\n", maintainer, stamp
        open = 0
    }
    /^Version [0-9.]+ \([0-9]+-[0-9]+-[0-9]+\)$/ {
        close_entry()
        if (entries++) print ""
        day = $3
        gsub(/[()]/, "", day)
        printf "swapwright (%s-1) unstable; urgency=medium\n\n", $2
        open = 1
        items = 0
        next
    }
    open && /^  / { print; items++; next }
    open && items { close_entry() }
    END { close_entry() }
' "$top/NEWS")
[ -f "$changelog" ] || { echo "FAIL: no $changelog"; exit 1; }
if [ "$expected" != "$(cat "$changelog")" ]; then
    fail "the changelog is not NEWS's entries"
    diff <(echo "$expected") "$changelog" || true
fi
warnings=$(dpkg-parsechangelog -l "$changelog" --all 2>&1 >/dev/null) || fail "dpkg-parsechangelog failed"
[ -z "$warnings" ] || fail "dpkg-parsechangelog: $warnings"
versions=$(sed -n 's/^Version \([0-9.]*\) (.*/\1/p' "$top/NEWS")
[ "$(head -n 1 <<<"$versions")" = "$version" ] ||
    fail "NEWS's newest version is $(head -n 1 <<<"$versions"), the project's $version"
previous=""
for v in $versions; do
    if [ -n "$previous" ] && ! dpkg --compare-versions "$v" lt "$previous"; then
        fail "NEWS: version $v comes after $previous, which is not newer"
    fi
    previous=$v
done
exit $status
