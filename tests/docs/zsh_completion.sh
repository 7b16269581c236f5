#!/usr/bin/env bash
# The zsh completion, in an interactive zsh in a real terminal (tmux), offers each program's
# options as its --help lists them (with their descriptions), file names after an option
# shown with FILE, database names (NAME of NAME.HDR) and folders after one shown with NAME
# and as restora's first word, file names as its second, and nothing after --entry.
# Tab is bound to a completion that lists its matches and inserts none, so that every case
# is read the same way: the words listed below the command line.
set -uo pipefail
completion_dir="$1"
build="$2"
command -v zsh >/dev/null && command -v tmux >/dev/null || exit 77
work=$(mktemp -d)
socket="sw-zsh-$$"
tmux_() { tmux -L "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/files/SHOPS"
(cd "$work/files" && touch PHONES.HDR PHONES.DTA PHONES.OLD PLAN.TXT notes.hdr)
cat >"$work/home/.zshrc" <<EOF
PATH="$build/src/replace:$build/src/undo:\$PATH"
fpath=("$completion_dir" \$fpath)
autoload -Uz compinit && compinit -u -D
PS1='prompt> '
LISTMAX=0
_list_only() { compstate[insert]=''; compstate[list]='list force'; }
_complete_listing() { comppostfuncs=(_list_only); _main_complete "\$@"; }
zle -C complete-listing complete-word _complete_listing
bindkey '^I' complete-listing
EOF
tmux_ -f /dev/null new-session -d -x 200 -y 50 \
    "cd '$work/files' && env -i HOME='$work/home' ZDOTDIR='$work/home' TERM=screen PATH='$PATH' zsh -i"
status=0
ready() {
    # Bounds far beyond a slow machine's need: they only stop a hang.
    for _ in $(seq 1 600); do
        [ "$(tmux_ capture-pane -p | grep -c '^prompt>')" -ge 1 ] && return 0
        sleep 0.1
    done
    echo "no zsh prompt:"; tmux_ capture-pane -p; exit 1
}
ready
# expect "WANTED WORDS" COMMAND-LINE: Tab at the end of the command line lists those words.
expect() {
    local wanted=$1 line=$2 screen got
    tmux_ send-keys C-u C-l
    sleep 0.2
    tmux_ send-keys -l "$line"
    tmux_ send-keys Tab
    for _ in $(seq 1 300); do
        sleep 0.1
        screen=$(tmux_ capture-pane -p)
        got=$(awk 'seen && NF { sub(/ -- .*/, ""); for (i = 1; i <= NF; i++) print $i }
                   /^prompt>/ { seen = 1 }' <<<"$screen" | LC_ALL=C sort -u | paste -sd ' ')
        [ "$got" = "$wanted" ] && return 0
    done
    echo "FAIL: '$line' + Tab -> '$got' (want '$wanted')"; echo "$screen" | grep -v '^$'
    status=1
}
# described "OPTION" "DESCRIPTION" COMMAND-LINE: Tab lists the option with its --help
# description whole, every line of it, colons and all.
described() {
    local option=$1 wanted=$2 line=$3 screen got
    tmux_ send-keys C-u C-l
    sleep 0.2
    tmux_ send-keys -l "$line"
    tmux_ send-keys Tab
    for _ in $(seq 1 30); do
        sleep 0.1
        screen=$(tmux_ capture-pane -p -J)
        got=$(awk -v o="$option" 'seen && index($0, o " ") == 1 { sub(/^[^ ]+ +-- /, ""); print }
                                  /^prompt>/ { seen = 1 }' <<<"$screen")
        [ "$got" = "$wanted" ] && return 0
    done
    echo "FAIL: '$line' + Tab: $option described as '$got' (want '$wanted')"
    echo "$screen" | grep -v '^$'
    status=1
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
expect "PHONES.DTA PHONES.HDR PHONES.OLD" "swapwright --save=PH"
expect "PHONES SHOPS/ notes" "swapwright --database "
expect "PHONES" "swapwright --database=PH"
expect "" "swapwright --entry "
expect "always auto" "swapwright --color a"
expect "never" "swapwright --color=n"
expect "--dry-run" "restora --d"
expect "PHONES SHOPS/ notes" "restora "
expect "PHONES.DTA PHONES.HDR PHONES.OLD" "restora --dry-run PHONES PH"
exit $status
