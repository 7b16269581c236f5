#!/usr/bin/env bash
# The README's demo command, run in a real terminal on the build under test: its text fits 80
# columns, the keys it tells change the seven records the README names, a second run would
# change nothing, the README's undo preview (which the demo's text tells too) lists the seven
# records, its undo command run in the scratch folder gives the sample back byte for byte,
# and the shipped sample stays untouched.
set -euo pipefail
top="$1"
build="$2"
command -v tmux >/dev/null || exit 77
socket="sw-demo-$$"
scratch=$(mktemp -d)
tmux_() { tmux -L "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT
before=$(cd "$top/examples" && sha256sum PHONES.*)

# Without a terminal the demo only prints its text (swapwright then refuses to start).
text=$(TMPDIR="$scratch/text" && mkdir -p "$TMPDIR" && export TMPDIR &&
       "$top/scripts/demo" "$build" </dev/null 2>/dev/null || true)
grep -q "F9, F9, PHONES, Tab, PHONES.TXT, Tab, Tab, PHONES.OLD, F9" <<<"$text" ||
    { echo "the demo does not tell the README's keys:"; echo "$text"; exit 1; }
wide=$(grep -v "^    $scratch/text/swapwright-demo" <<<"$text" | awk 'length > 80' || true)
[ -z "$wide" ] || { echo "wider than 80 columns: $wide"; exit 1; }

mkdir "$scratch/run"
tmux_ -f /dev/null new-session -d -x 80 -y 25 \
    "env LANG=C.UTF-8 TERM=tmux-256color TMPDIR=$scratch/run $top/scripts/demo $build; echo DEMO-EXIT=\$?; sleep 30"
wait_for() {
    for _ in $(seq 1 1200); do
        tmux_ capture-pane -p | grep -q "$1" && return 0
        sleep 0.1
    done
    echo "never saw: $1"; tmux_ capture-pane -p; return 1
}
wait_for "Press Enter to start"
tmux_ send-keys Enter
wait_for "SWAPWRIGHT: Version 1.0e"
tmux_ send-keys F9
wait_for "This program will perform"
tmux_ send-keys F9
wait_for "Name of PC-FILE database:"
tmux_ send-keys -l PHONES
tmux_ send-keys Tab
tmux_ send-keys -l PHONES.TXT
tmux_ send-keys Tab Tab
tmux_ send-keys -l PHONES.OLD
wait_for "written: PHONES.OLD"
tmux_ send-keys F9
wait_for "JOB IS COMPLETED"
tmux_ capture-pane -p | grep -q "Records changed: *7$" ||
    { echo "not seven records changed:"; tmux_ capture-pane -p; exit 1; }
tmux_ send-keys F10
wait_for "DEMO-EXIT=0"

demo=$(echo "$scratch"/run/swapwright-demo.*)
cmp -s "$demo/PHONES.DTA" "$top/examples/PHONES.DTA" && { echo "the run changed nothing"; exit 1; }
again=$(cd "$demo" && ./swapwright --database PHONES --search PHONES.TXT --dry-run)
grep -qx "records read 12, would change 0" <<<"$again" || { echo "a second run would change: $again"; exit 1; }
# The README's commands after the walkthrough, as the demo's closing text tells them too:
# the undo's preview, then the undo.
undo=$(sed -n 's/^    \(\.\/restora .*\)$/\1/p' "$top/README.md" | paste -sd '|')
[ "$undo" = "./restora --dry-run PHONES PHONES.OLD|./restora PHONES PHONES.OLD" ] ||
    { echo "README's undo commands: $undo"; exit 1; }
told=$(sed -n 's/^    \(\.\/restora .*\)$/\1/p' <<<"$text" | paste -sd '|')
[ "$told" = "$undo" ] || { echo "the demo tells the undo as '$told', the README as '$undo'"; exit 1; }
preview=$(cd "$demo" && ./restora --dry-run PHONES PHONES.OLD)
grep -q '^would restore 7 records, 0 already as in the log$' <<<"$preview" ||
    { echo "the undo's preview: $preview"; exit 1; }
cmp -s "$demo/PHONES.DTA" "$top/examples/PHONES.DTA" && { echo "the preview wrote"; exit 1; }
(cd "$demo" && ./restora PHONES PHONES.OLD)
cmp "$demo/PHONES.DTA" "$top/examples/PHONES.DTA" || { echo "the undo did not restore"; exit 1; }

after=$(cd "$top/examples" && sha256sum PHONES.*)
[ "$before" = "$after" ] || { echo "the shipped sample changed"; exit 1; }
