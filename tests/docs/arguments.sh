#!/usr/bin/env bash
# --help and --version of both programs print on standard output and exit 0, the help
# within 79 columns and the version as the package version given as the second argument;
# a bad argument to either program is refused on standard error with exit status 2.
set -uo pipefail
sw="$1/src/replace/swapwright"
re="$1/src/undo/restora"
version="${2//./\\.}"
errfile=$(mktemp)
trap 'rm -f "$errfile"' EXIT
status=0
# expect STATUS STDOUT-PATTERN STDERR-PATTERN command...; an empty pattern means "empty".
expect() {
    local want=$1 outpat=$2 errpat=$3; shift 3
    local out err got
    out=$("$@" 2>"$errfile" </dev/null); got=$?
    err=$(cat "$errfile")
    matches() { if [ -z "$2" ]; then [ -z "$1" ]; else grep -q -- "$2" <<<"$1"; fi; }
    if [ "$got" != "$want" ] || ! matches "$out" "$outpat" || ! matches "$err" "$errpat"; then
        echo "FAIL: $* -> status $got (want $want)"; echo "stdout: $out"; echo "stderr: $err"
        status=1
    fi
}
expect 0 "^swapwright $version (1\.0e)$" "" "$sw" --version
expect 0 "^Usage: swapwright$" "" "$sw" --help
expect 2 "" "^Try 'swapwright --help' for more information\.$" "$sw" --frobnicate
expect 0 "^restora $version (1\.0e)$" "" "$re" --version
expect 0 "^Usage: restora \\[-n\\] \\[-q\\] \\[--force\\] \\[--old FILE\\] \\[--\\] DATABASE OLD-RECORD-FILE$" "" "$re" --help
expect 0 "^C>RESTORA PHONES PHONES.OLD$" "" "$re"
for program in "$sw" "$re"; do
    wide=$("$program" --help | awk 'length > 79')
    [ -z "$wide" ] || { echo "FAIL: $program --help is wider than 79 columns: $wide"; status=1; }
done
expect 2 "" "^restora: unknown option '--frobnicate'$" "$re" PHONES --frobnicate
expect 1 "" "^restora: File not found: opening NOSUCH.HDR for reading$" "$re" NOSUCH NOSUCH.OLD
# Output that standard output cannot take (a full disk) is a failure of either program.
for program in "$sw" "$re"; do
    for option in --help --version; do
        "$program" "$option" >/dev/full 2>"$errfile" </dev/null; got=$?
        if [ "$got" != 1 ] || ! grep -q "^${program##*/}: cannot write to standard output$" "$errfile"; then
            echo "FAIL: $program $option >/dev/full -> status $got"; cat "$errfile"; status=1
        fi
    done
done
exit $status
