#!/usr/bin/env bash
# The build files list what they build: every C++ source of src/, tests/ and bench/ is named
# in its folder's CMakeLists.txt (a file added but not listed would otherwise be left out of
# the build without a word), and no build file collects its sources with file(GLOB).
set -uo pipefail
top="$1"
status=0
fail() { echo "FAIL: $*"; status=1; }
cd "$top" || exit 1
while IFS= read -r source; do
    folder=$(dirname "$source")
    name=$(basename "$source")
    lists="$folder/CMakeLists.txt"
    # The name as a word of its own: after a blank, "(" or the line's start, before a blank
    # or ")"; or, for a fuzz target, as the stem the foreach names.
    pattern="(^|[[:space:](])(${name//./\\.}|${name%.cpp})([[:space:])]|$)"
    [ -f "$lists" ] && grep -Eq "$pattern" "$lists" || fail "$source is not listed in $lists"
done < <(find src tests bench -name '*.cpp' | LC_ALL=C sort)
globs=$(grep -n 'GLOB' CMakeLists.txt src/*/CMakeLists.txt tests/*/CMakeLists.txt bench/CMakeLists.txt)
[ -z "$globs" ] || fail "build files that glob: $globs"
exit $status
