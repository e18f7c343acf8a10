# bash completion for korvane                            -*- shell-script -*-

_korvane()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -s | --site)
            # One site or several, in order of preference: completed after the last comma.
            local chosen=${cur%"${cur##*,}"}
            COMPREPLY=($(compgen -P "$chosen" -W 'stockwatch yahoo canoe' -- "${cur##*,}"))
            compopt -o nospace
            return
            ;;
        -f | --format)
            COMPREPLY=($(compgen -W 'table csv json ledger beancount' -- "$cur"))
            return
            ;;
        --commodity | --currency | --timeout)
            return
            ;;
        --file | --append)
            _filedir
            return
            ;;
        --fields)
            # Field names the sites send; a list is completed after its last comma.
            local fields='Symbol Site Currency Name Last Change ChangePercent Bid Ask BidSize AskSize
                Volume DollarVolume NumberTrades Open DayHi DayLo YearHi YearLo
                LastTraded DivPerSh EarnPerSh PERatio DivYield News'
            local done=${cur%"${cur##*,}"}
            COMPREPLY=($(compgen -P "$done" -W "$fields" -- "${cur##*,}"))
            compopt -o nospace
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--site= --format= --fields= --file= --normalize
            --commodity= --currency= --append= --clobber --timeout= --verbose --quiet
            --show-original --bus --help --version -s -f -v -q -h' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    local i command=
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -s | -f | --site | --format | --fields | --file | --commodity | --currency | --append | \
                --timeout) ((i++)) ;;
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done
    if [[ -z $command && $cur != @* ]]; then
        COMPREPLY=($(compgen -W 'quote help' -- "$cur"))
    elif [[ $cur == @* ]]; then
        # The named symbol lists of the configuration file.
        local conf=${XDG_CONFIG_HOME:-$HOME/.config}/korvane/korvane.conf
        local lists=$(sed -n '/^\[lists\]/,/^\[/p' "$conf" 2>/dev/null |
            sed -n 's/^\([A-Za-z0-9_.-][A-Za-z0-9_.-]*\)[[:space:]]*=.*/@\1/p')
        COMPREPLY=($(compgen -W "$lists" -- "$cur"))
    fi
} &&
    complete -F _korvane korvane

# ex: filetype=sh
