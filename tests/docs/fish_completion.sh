#!/usr/bin/env bash
# The fish completion, loaded by fish from a completions folder as an installed one is, offers
# each program's options as its --help lists them (long and short), file names after an
# option shown with FILE, database names (NAME of NAME.HDR) and folders after one shown with
# NAME and as restora's first word, file names as its second, and nothing after --entry.
set -uo pipefail
completion="$1"
build="$2"
command -v fish >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/completions" "$work/files/SHOPS"
cp "$completion" "$work/completions/swapwright.fish"
cp "$completion" "$work/completions/restora.fish"
cd "$work/files" && touch PHONES.HDR PHONES.DTA PHONES.OLD PLAN.TXT notes.hdr
export PATH="$build/src/replace:$build/src/undo:$PATH"
status=0
# expect "WANTED REPLIES" COMMAND-LINE: fish's completions of the command line's last word.
expect() {
    local wanted=$1 line=$2 got
    got=$(fish --no-config -c "set fish_complete_path '$work/completions' \$fish_complete_path
                               complete -C '$line'" 2>&1 | cut -f1 | LC_ALL=C sort | paste -sd ' ')
    [ "$got" = "$wanted" ] || { echo "FAIL: '$line' -> '$got' (want '$wanted')"; status=1; }
}
# described "OPTION" "DESCRIPTION" COMMAND-LINE: the option is offered with its --help
# description whole, every line of it, colons and all.
described() {
    local option=$1 wanted=$2 line=$3 got
    got=$(fish --no-config -c "set fish_complete_path '$work/completions' \$fish_complete_path
                               complete -C '$line'" 2>&1 | awk -F '\t' -v o="$option" '$1 == o { print $2 }')
    [ "$got" = "$wanted" ] || { echo "FAIL: '$line': $option described as '$got' (want '$wanted')"; status=1; }
}
described --entry "one entry of four items: field,case flag,search,replace (may be repeated; read after the --search files, in order)" "swapwright --en"
described --color "the changed text of each preview line in colour, removed red and inserted green: auto (on a terminal), always, never" "swapwright --co"
described --old "before each record is written back, write it as it stands to FILE, a new old-record file: restora DATABASE FILE then redoes the run that this restore undoes" "restora --ol"
expect "--database --dry-run" "swapwright --d"
expect "--help" "swapwright --he"
expect "--entry --every-entry" "swapwright --e"
expect "--confirm" "swapwright --con"
expect "PHONES.DTA PHONES.HDR PHONES.OLD PLAN.TXT" "swapwright --old P"
expect "PHONES.DTA PHONES.HDR PHONES.OLD" "swapwright --database X --search PH"
expect "--save=PHONES.DTA --save=PHONES.HDR --save=PHONES.OLD" "swapwright --save=PH"
expect "PHONES SHOPS/ notes" "swapwright --database "
expect "--database=PHONES" "swapwright --database=PH"
expect "" "swapwright --entry "
expect "always auto" "swapwright --color a"
expect "--color=never" "swapwright --color=n"
expect "--dry-run" "restora --d"
expect "PHONES SHOPS/ notes" "restora "
expect "PHONES SHOPS/ notes" "restora -n "
expect "PHONES.DTA PHONES.HDR PHONES.OLD" "restora --dry-run PHONES PH"
expect "" "restora PHONES PHONES.OLD "
exit $status
