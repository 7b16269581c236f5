#!/usr/bin/env bash
# The README keeps exactly two commands before its first section, the demo and the tests, so
# that a new user knows at once what to type; the install commands live in the "Installing"
# section, and its install line, run on the build under test, installs both programs.
set -euo pipefail
readme="$1/README.md"
build="$2"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
# The indented (code block) lines of the README from line FIRST up to the next "## " heading.
commands() { awk -v first="$1" 'NR > first && /^## / {exit}
                                NR >= first && /^    [^ ]/ {sub(/^    /, ""); print}' "$readme"; }

front=$(commands 1 | paste -sd '|')
[ "$front" = "scripts/demo|scripts/test" ] ||
    fail "the README's commands before its first section are '$front'"

at=$(grep -n -x '## Installing' "$readme" | cut -d: -f1)
[ -n "$at" ] || { echo "FAIL: the README has no Installing section"; exit 1; }
install=$(commands "$at" | grep '^cmake --install ' || true)
[ "$install" = "cmake --install build --prefix ~/.local" ] ||
    fail "the Installing section's install command is '$install'"
commands "$at" | grep -q '^cmake -S \. -B build .*&& cmake --build build$' ||
    fail "the Installing section does not build into the folder it installs from"
# Its install line as a user runs it, with the build under test and a scratch prefix.
read -r -a words <<<"${install/build/$build}"
"${words[@]/#\~\/.local/$prefix}" >/dev/null
for program in swapwright restora; do
    [ -x "$prefix/bin/$program" ] || fail "the README's install line does not install $program"
done
exit $status
