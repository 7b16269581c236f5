#!/usr/bin/env bash
# The README's demo command, run in a real terminal on the build under test, reaches the
# title screen and ends with F10, leaving the shipped sample untouched.
set -euo pipefail
top="$1"
build="$2"
command -v tmux >/dev/null || exit 77
socket="sw-demo-$$"
scratch=$(mktemp -d)
tmux_() { tmux -L "$socket" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT
before=$(cd "$top/examples" && sha256sum PHONES.*)
tmux_ -f /dev/null new-session -d -x 80 -y 25 \
    "env LANG=C.UTF-8 TERM=tmux-256color TMPDIR=$scratch $top/scripts/demo $build; echo DEMO-EXIT=\$?; sleep 30"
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
tmux_ send-keys F10
wait_for "DEMO-EXIT=0"
after=$(cd "$top/examples" && sha256sum PHONES.*)
[ "$before" = "$after" ] || { echo "the shipped sample changed"; exit 1; }
