# fish completion for swapwright and restora, installed as swapwright.fish and restora.fish.
# The options, their descriptions and what follows each are read from the program's own
# --help, the list the bash completion reads too: after an option shown with FILE come file
# names, after NAME database names (NAME of NAME.HDR) and folders, after WHEN (--color) its
# three choices, after any other word nothing. restora takes a database, then a file.

# One line per option of --help: the long name, the short one, the word after it, its
# description whole (its lines joined), separated by the unit separator (which no text
# holds).
function __swapwright_options --argument-names program
    command -q $program; or return
    command $program --help 2>/dev/null | awk '
        function flush() { if (long != "") print long "\037" short "\037" word "\037" text; long = "" }
        /^  -/ {
            flush()
            line = substr($0, 3); text = ""
            gap = index(line, "  ")
            if (gap) { text = substr(line, gap); sub(/^ +/, "", text); line = substr(line, 1, gap - 1) }
            word = ""
            if (match(line, / [A-Z][A-Z]*$/)) { word = substr(line, RSTART + 1); line = substr(line, 1, RSTART - 1) }
            short = ""
            count = split(line, names, /, /)
            for (i = 1; i <= count; i++) {
                if (names[i] ~ /^--[a-z0-9][a-z0-9-]*$/) long = names[i]
                else if (names[i] ~ /^-[a-zA-Z]$/) short = names[i]
            }
            next
        }
        # A description that goes on: the lines indented under it.
        /^    +[^ ]/ && long != "" { more = $0; sub(/^ +/, "", more); text = text " " more; next }
        { flush() }
        END { flush() }'
end

# The databases (NAME of NAME.HDR, in any letter case) and the folders that begin with the
# word being completed.
function __swapwright_databases
    set -l word (string replace -r -- '^--[a-z0-9-]+=' '' (commandline -ct))
    for name in $word*
        if test -d $name
            echo $name/
        else if string match -q -i -r '\.hdr$' -- $name
            string replace -r '\.[^.]*$' '' -- $name
        end
    end
end

# True when the command line holds COUNT words that are not options after the program.
function __swapwright_plain_words --argument-names count
    set -l words (commandline -opc)
    set -e words[1]
    test (count (string match -v -- '-*' $words)) -eq $count
end

function __swapwright_complete --argument-names program
    complete -c $program -f
    for option in (__swapwright_options $program)
        set -l parts (string split \037 -- $option)
        set -l flags -c $program -l (string sub -s 3 -- $parts[1]) -d $parts[4]
        test -n "$parts[2]"; and set -a flags -s (string sub -s 2 -- $parts[2])
        switch $parts[3]
            case FILE
                set -a flags -r -F
            case NAME
                set -a flags -x -a '(__swapwright_databases)'
            case WHEN
                set -a flags -x -a 'auto always never'
            case ''
            case '*'
                set -a flags -x
        end
        complete $flags
    end
end

if not set -q __swapwright_completion_loaded
    set -g __swapwright_completion_loaded
    __swapwright_complete swapwright
    __swapwright_complete restora
    complete -c restora -n '__swapwright_plain_words 0' -a '(__swapwright_databases)'
    complete -c restora -n '__swapwright_plain_words 1' -F
end
