#!/usr/bin/env bash
# Every manual page renders without a single groff warning.
set -euo pipefail
status=0
for page in "$1"/*.1; do
    warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        status=1
    fi
    man -l "$page" 2>&1 | grep -q "SYNOPSIS" || { echo "$page: man -l shows no SYNOPSIS"; status=1; }
done
exit $status
