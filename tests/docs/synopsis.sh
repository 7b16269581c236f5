#!/usr/bin/env bash
# Every option that a program's --help lists, long and short form, stands in the SYNOPSIS
# section of its manual page. Arguments: the docs folder, the build folder.
set -euo pipefail
docs="$1"
build="$2"
status=0
for program in swapwright restora; do
    case "$program" in
        swapwright) binary="$build/src/replace/swapwright" ;;
        restora) binary="$build/src/undo/restora" ;;
    esac
    # The option words of the help's option lines ("  --dry-run, -n   write nothing"):
    # every word before the two blanks that begin the description.
    options=$("$binary" --help | grep -E '^ {2,3}-' | sed -E 's/^ +//; s/ {2,}.*//' |
        tr ',' '\n' | awk '{ print $1 }' | grep -E '^-' | sort -u)
    [ -n "$options" ] || { echo "$program: no options found in --help"; status=1; continue; }
    # The SYNOPSIS section's source, its roff escapes for the hyphen taken out.
    synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$docs/$program.1" | sed 's/\\-/-/g')
    for option in $options; do
        if ! grep -qE -- "(^|[^-[:alnum:]])${option}([^-[:alnum:]]|\$)" <<<"$synopsis"; then
            echo "$program: $option is in --help but not in the SYNOPSIS of $program.1"
            status=1
        fi
    done
done
exit $status
