#!/usr/bin/env bash
# Every example of the README is true: each ```console block is a transcript, "$ COMMAND"
# lines and below each the output it prints (standard output and standard error, as a
# terminal shows them). Each block runs, in order, in a scratch copy of examples/ of its own,
# with the programs of the build under test first on PATH, and must print exactly what the
# block shows. A command of either program in any other block is an example nobody checks,
# and fails too. examples/ itself is never run in and stays as it was.
set -uo pipefail
top="$1"
build="$2"
readme="$top/README.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
export PATH="$build/src/replace:$build/src/undo:$PATH" LANG=C.UTF-8
unset LC_ALL NO_COLOR
before=$(cd "$top/examples" && sha256sum -- *)

# The blocks as "BLOCK-START LINE" records: a "#<line>" record where a console block starts,
# then the block's lines.
blocks=$(awk '/^```console$/ { inside = 1; print "#" NR; next }
              /^```/ && inside { inside = 0; next }
              inside' "$readme")
[ -n "$blocks" ] || { echo "FAIL: the README has no console block"; exit 1; }

# A command of either program outside the console blocks: at a line's start in a fenced block
# other than console, or in an indented block.
unchecked=$(awk '/^```console$/ { console = 1; fence = 1; next }
                 /^```/ { fence = !fence; console = 0; next }
                 fence && !console && /^(swapwright|restora) / { print NR ": " $0 }
                 !fence && /^    (swapwright|restora) / { print NR ": " $0 }' "$readme")
[ -z "$unchecked" ] || fail "examples outside a console block, which nobody checks:
$unchecked"

# The answers a transcript shows to the questions of the command on line $1: the key after
# each "[q]uit " up to the next command.
answers_after() {
    awk -v command="$1" '$0 == command { mine = 1; next }
                         /^\$ / { mine = 0 }
                         mine && /\[q\]uit .$/ { printf "%s", substr($0, length($0)) }' <<<"$2"
}

# Runs the commands of one block in its scratch folder and compares the transcripts.
check_block() {
    local at=$1 transcript=$2 scratch got want line
    scratch="$work/block-$at"
    cp -R "$top/examples" "$scratch"
    got=""
    while IFS= read -r line; do
        [[ $line == '$ '* ]] || continue
        got+="$line"$'\n'
        if [[ $line == *' --confirm'* ]]; then
            # The keys are the answers the transcript shows after this command's questions,
            # each sent once its question shows, on a terminal (without colours, which a
            # transcript cannot show).
            got+=$(cd "$scratch" && NO_COLOR=1 "$build/tests/e2e/answer_driver" \
                "$(answers_after "$line" "$transcript")" bash -c "${line#\$ }")
        else
            got+=$(cd "$scratch" && bash -c "${line#\$ }" 2>&1 </dev/null)
        fi
        [ -z "${got##*$'\n'}" ] || got+=$'\n'
    done <<<"$transcript"
    want="$transcript"$'\n'
    if [ "$got" != "$want" ]; then
        fail "the README's console block at line $at prints otherwise (- README, + run):"
        diff <(printf '%s' "$want") <(printf '%s' "$got") | sed -n 's/^[<>] /&/p' |
            sed 's/^< /- /; s/^> /+ /'
    fi
}
at=""
transcript=""
while IFS= read -r line; do
    if [[ $line =~ ^#([0-9]+)$ ]]; then
        [ -z "$at" ] || check_block "$at" "$transcript"
        at=${BASH_REMATCH[1]}
        transcript=""
    else
        transcript+="${transcript:+$'\n'}$line"
    fi
done <<<"$blocks"
check_block "$at" "$transcript"

after=$(cd "$top/examples" && sha256sum -- *)
[ "$before" = "$after" ] || fail "examples/ changed"
exit $status
