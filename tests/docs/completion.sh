#!/usr/bin/env bash
# The bash completion offers each program's options as its --help lists them, file names
# after the options that name a file, and database names (NAME of NAME.HDR) and folders
# where a database is named.
set -uo pipefail
completion="$1"
build="$2"
PATH="$build/src/replace:$build/src/undo:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && mkdir SHOPS && touch PHONES.HDR PHONES.DTA PHONES.OLD PLAN.TXT notes.hdr
# shellcheck source=/dev/null
source "$completion"
status=0
# expect "WANTED REPLIES" WORD...: completes the last word of the command line.
expect() {
    local wanted=$1; shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    local function
    function=$(complete -p "$1" | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
    [ "$got" = "$wanted" ] || { echo "FAIL: $* -> '$got' (want '$wanted')"; status=1; }
}
expect "--database --dry-run" swapwright --d
expect "--help" swapwright --he
expect "--entry --every-entry" swapwright --e
expect "--confirm" swapwright --con
expect "PHONES.DTA PHONES.HDR PHONES.OLD PLAN.TXT" swapwright --old P
expect "PHONES.DTA PHONES.HDR PHONES.OLD" swapwright --database X --search PH
expect "PHONES.DTA PHONES.HDR PHONES.OLD" swapwright --save = PH
expect "PHONES SHOPS notes" swapwright --database ""
expect "PHONES" swapwright --database = PH
expect "" swapwright --entry ""
expect "--color" swapwright --col
expect "always auto" swapwright --color a
expect "never" swapwright --color = n
expect "--dry-run" restora --d
expect "PHONES SHOPS notes" restora ""
expect "PHONES.DTA PHONES.HDR PHONES.OLD" restora --dry-run PHONES PH
expect "" restora PHONES PHONES.OLD ""
expect "--old" restora --o
expect "PHONES.DTA PHONES.HDR PHONES.OLD" restora --old PH
expect "PHONES.DTA PHONES.HDR PHONES.OLD" restora --old = PH
expect "PHONES SHOPS notes" restora --old REDO.OLD ""
expect "PHONES SHOPS notes" restora --old = REDO.OLD ""
expect "PHONES.DTA PHONES.HDR PHONES.OLD" restora PHONES --old REDO.OLD PH
exit $status
