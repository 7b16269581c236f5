#!/usr/bin/env bash
# A plain configure, as a user types it, gives the Release build type, no -Werror, no tests
# and no benchmarks (neither test library is even looked for); with -DSW_WERROR=ON every
# compile has -Werror; BUILD_TESTING=ON and SW_BUILD_BENCH=ON (as scripts/test asks) add
# the tests and the benchmarks.
set -euo pipefail
top="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
configure() { cmake -S "$top" -B "$work/$1" -G Ninja "${@:2}" >/dev/null; }
compiles() { grep '^  "command": ' "$work/$1/compile_commands.json"; }

configure plain
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$work/plain/CMakeCache.txt")
[ "$type" = Release ] || fail "a plain configure gives build type '$type'"
plain=$(compiles plain)
grep -q -- '-O3' <<<"$plain" || fail "a plain configure compiles without -O3"
! grep -q -- '-Werror' <<<"$plain" || fail "a plain configure compiles with -Werror"
! grep -q '_tests' "$work/plain/build.ninja" || fail "a plain configure builds tests"
! grep -q '_bench' "$work/plain/build.ninja" || fail "a plain configure builds benchmarks"
# GoogleTest and Google Benchmark are not even looked for.
! grep -q -i '^\(gtest\|benchmark\)' "$work/plain/CMakeCache.txt" ||
    fail "a plain configure looks for GoogleTest or Google Benchmark"

configure strict -DBUILD_TESTING=ON -DSW_BUILD_BENCH=ON -DSW_WERROR=ON
strict=$(compiles strict)
! grep -v -q -- '-Werror' <<<"$strict" || fail "SW_WERROR=ON leaves out -Werror somewhere"
grep -q 'replace_tests' "$work/strict/build.ninja" || fail "BUILD_TESTING=ON builds no tests"
grep -q 'pass_bench' "$work/strict/build.ninja" || fail "SW_BUILD_BENCH=ON builds no benchmarks"
exit $status
