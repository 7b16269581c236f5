#!/usr/bin/env bash
# A newcomer's first hour on a fresh copy of the tree (its tracked and new files): the demo
# says that it builds; scripts/test builds in a folder of its own, fits its progress and its
# summary in 80 columns, and shows the output of a test that fails; the README's install
# commands, run after both, install the Release programs of build/ (hardened, no debug
# information, no -Werror, no tests, no benchmarks), not the tests' build.
# So that this stays quick, the copy's scripts/test builds only the manual pages and runs
# one shell test (stand-ins for cmake --build and ctest add --target and -R); its folders,
# settings, output and exit status are its own.
set -euo pipefail
top="$1"
command -v git >/dev/null && git -C "$top" rev-parse --git-dir >/dev/null 2>&1 || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
clone="$work/clone"
mkdir -p "$clone" "$work/tmp" "$work/prefix" "$work/stand-ins"
(cd "$top" && git ls-files -c -o --exclude-standard |
    while IFS= read -r file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -xf - -C "$clone"

# 1. The demo, without a terminal: it builds, then prints its text (swapwright then refuses).
demo=$(cd "$clone" && TMPDIR="$work/tmp" scripts/demo </dev/null 2>&1 || true)
[ "$(head -n 1 <<<"$demo")" = "Building swapwright and restora (Release) in build/ ..." ] ||
    fail "the demo does not first say that it builds: $(head -n 3 <<<"$demo")"
[ -x "$clone/build/src/replace/swapwright" ] || { echo "FAIL: the demo built nothing"; exit 1; }

# 2. scripts/test, once green and once with a test made to fail.
cmake_program=$(command -v cmake)
ctest_program=$(command -v ctest)
cat >"$work/stand-ins/cmake" <<EOF
#!/bin/sh
[ "\$1" = --build ] && exec "$cmake_program" "\$@" --target compressed_docs
exec "$cmake_program" "\$@"
EOF
cat >"$work/stand-ins/ctest" <<EOF
#!/bin/sh
exec "$ctest_program" "\$@" -R '^docs\.manual_pages_render_cleanly\$'
EOF
chmod +x "$work/stand-ins/cmake" "$work/stand-ins/ctest"
run_tests() { (cd "$clone" && PATH="$work/stand-ins:$PATH" scripts/test 2>&1 </dev/null); }
wide() { awk 'length > 80' <<<"$1"; }

if ! green=$(run_tests); then fail "scripts/test failed in the copy:"; echo "$green"; fi
[ -z "$(wide "$green")" ] || fail "scripts/test prints lines wider than 80 columns: $(wide "$green")"
tail -n 1 <<<"$green" | grep -q '^1 tests: 1 passed ([0-9]* s); full log: build-test/test\.log$' ||
    fail "scripts/test's summary: $(tail -n 1 <<<"$green")"
grep -q 'docs.manual_pages_render_cleanly' "$clone/build-test/test.log" ||
    fail "scripts/test's log does not hold the test run"
[ "$(wc -l <<<"$green")" -le 20 ] || fail "scripts/test prints $(wc -l <<<"$green") lines"

sed -i '2i echo "planted failure, line one"; exit 1' "$clone/tests/docs/manual_pages.sh"
if red=$(run_tests); then fail "scripts/test succeeds with a failing test"; fi
grep -qx 'FAILED docs.manual_pages_render_cleanly (Failed)' <<<"$red" ||
    fail "scripts/test does not name the failing test: $red"
grep -qx 'planted failure, line one' <<<"$red" ||
    fail "scripts/test does not show the failing test's output: $red"
tail -n 1 <<<"$red" | grep -q '^1 tests: 0 passed, 1 FAILED ([0-9]* s); full log: build-test/test\.log$' ||
    fail "scripts/test's summary of a failure: $(tail -n 1 <<<"$red")"
[ -z "$(wide "$red")" ] || fail "scripts/test prints lines wider than 80 columns: $(wide "$red")"

# 3. The README's install commands, as typed, with a scratch prefix for ~/.local.
at=$(grep -n -x '## Installing' "$clone/README.md" | cut -d: -f1)
commands=$(awk -v first="$at" 'NR > first && /^## / {exit}
                               NR > first && /^    [^ ]/ {sub(/^    /, ""); print}' "$clone/README.md")
[ "$(wc -l <<<"$commands")" -eq 2 ] || fail "the Installing section's commands: $commands"
(cd "$clone" && bash -euo pipefail -c "${commands//\~\/.local/$work/prefix}" >/dev/null 2>&1) ||
    { echo "FAIL: the README's install commands fail"; exit 1; }
for program in replace/swapwright undo/restora; do
    installed="$work/prefix/bin/${program#*/}"
    cmp -s "$installed" "$clone/build/src/$program" ||
        fail "the installed ${program#*/} is not the one of build/"
    readelf -S "$installed" | grep -q '\.debug_info' && fail "the installed ${program#*/} has debug information"
done
# The Release build is hardened as the package is (fortified calls are swapwright's).
hardening-check --nocfprotection --quiet "$work/prefix/bin/swapwright" >/dev/null ||
    fail "the installed swapwright is not hardened: $(hardening-check --nocfprotection "$work/prefix/bin/swapwright")"
cache() { sed -n "s/^$2:[A-Z]*=//p" "$clone/$1/CMakeCache.txt"; }
[ "$(cache build CMAKE_BUILD_TYPE)" = Release ] || fail "build/ is $(cache build CMAKE_BUILD_TYPE)"
[ "$(cache build-test CMAKE_BUILD_TYPE)" = RelWithDebInfo ] || fail "build-test/ is not the tests' build"
for option in BUILD_TESTING SW_BUILD_BENCH SW_WERROR; do
    [ "$(cache build $option)" = OFF ] || fail "build/ has $option $(cache build $option)"
done
exit $status
