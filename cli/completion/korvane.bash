# bash completion for korvane                            -*- shell-script -*-

_korvane()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -s | --site)
            COMPREPLY=($(compgen -W 'stockwatch yahoo canoe' -- "$cur"))
            return
            ;;
        -f | --format)
            COMPREPLY=($(compgen -W 'table csv json' -- "$cur"))
            return
            ;;
        --file)
            _filedir
            return
            ;;
        --fields)
            # Field names the sites send; a list is completed after its last comma.
            local fields='Symbol Name Last Change ChangePercent Bid Ask BidSize AskSize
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
        COMPREPLY=($(compgen -W '--site= --format= --fields= --file= --verbose
            --quiet --show-original --bus --help --version -s -f -v -q -h' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    local i command=
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -s | -f | --site | --format | --fields | --file) ((i++)) ;;
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'quote' -- "$cur"))
    fi
} &&
    complete -F _korvane korvane

# ex: filetype=sh
