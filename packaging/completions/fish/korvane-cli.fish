# fish completion for korvane-cli. The words come from the program itself
# (korvane-cli --complete LIST), so new commands, options, families and chip
# records complete without a change here.

function __korvane_cli_list
    korvane-cli --complete $argv[1] 2>/dev/null
end

# The words typed so far that are neither options nor their values.
function __korvane_cli_given
    set -l takes (korvane-cli --complete options 2>/dev/null | string match -r '^\S+(?= )')
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l skip 0
    for token in $tokens
        if test $skip = 1
            set skip 0
        else if string match -q -- '-*' $token
            if not string match -q -- '*=*' $token; and contains -- $token $takes
                set skip 1
            end
        else
            echo $token
        end
    end
end

function __korvane_cli_wants_command
    test (count (__korvane_cli_given)) -eq 0
end

function __korvane_cli_after
    set -l given (__korvane_cli_given)
    test (count $given) -eq 1; and contains -- $given[1] $argv
end

# --programmer: usb, sim, and the simulator's NAME=VALUE options after "sim:".
function __korvane_cli_programmer
    set -l value (string replace -r -- '^--programmer=' '' (commandline -ct))
    if not string match -q -- 'sim:*' $value
        __korvane_cli_list programmers
        return
    end
    set -l head (string replace -r -- '[^:,]*$' '' $value)
    set -l item (string replace -r -- '^.*[:,]' '' $value)
    switch $item
        case 'chip=*' 'second=*'
            set -l name (string replace -r -- '=.*' '' $item)
            __korvane_cli_list chips | string replace -r -- '^' "$head$name="
        case 'family=*'
            __korvane_cli_list families | string replace -r -- '^' "$head"family=
        case '*=*'
        case '*'
            __korvane_cli_list sim-options | string replace -r -- '^' "$head"
    end
end

# A comma list (--scan, --accept): the last item completes.
function __korvane_cli_comma_list
    set -l value (string replace -r -- '^--[^=]*=' '' (commandline -ct))
    set -l head (string replace -r -- '[^,]*$' '' $value)
    __korvane_cli_list $argv[1] | string replace -r -- '^' "$head"
end

complete -c korvane-cli -f
for line in (korvane-cli --complete options 2>/dev/null)
    set -l fields (string split ' ' -- $line)
    set -l name $fields[1]
    set -l flag
    if string match -q -- '--*' $name
        set flag -l (string sub -s 3 -- $name)
    else
        set flag -s (string sub -s 2 -- $name)
    end
    if test (count $fields) -lt 3
        complete -c korvane-cli $flag
        continue
    end
    switch $fields[3]
        case file
            complete -c korvane-cli $flag -r -F
        case -
            complete -c korvane-cli $flag -x
        case scan accept
            complete -c korvane-cli $flag -x -a "(__korvane_cli_comma_list $fields[3])"
        case programmers
            complete -c korvane-cli $flag -x -a "(__korvane_cli_programmer)"
        case '*'
            complete -c korvane-cli $flag -x -a "(__korvane_cli_list $fields[3])"
    end
end
complete -c korvane-cli -n __korvane_cli_wants_command -a "(__korvane_cli_list commands)"
complete -c korvane-cli -n '__korvane_cli_after read write verify info' -F
complete -c korvane-cli -n '__korvane_cli_after chips' -a "(__korvane_cli_list chips-words; __korvane_cli_list chips)"
