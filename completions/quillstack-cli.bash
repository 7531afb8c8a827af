# bash completion for quillstack-cli

# Space identifiers come from the history itself; nothing is offered when it cannot be read.
_quillstack_cli_spaces() {
    command quillstack-cli "$@" spaces 2>/dev/null | cut -f1
}

_quillstack_cli() {
    # Words split at blanks only, so that FIELD=VALUE and TYPE=@FILE stay whole; bash's own split
    # also breaks at '=' and ':', so the replies are trimmed to its current word at the end.
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words
    read -ra words <<<"$line"
    [[ -z $line || $line == *[[:blank:]] ]] && words+=("")
    local cword=$((${#words[@]} - 1))
    local cur=${words[cword]} prev=${words[cword-1]}

    COMPREPLY=()
    _quillstack_cli_replies
    local tail=${cur##*[$COMP_WORDBREAKS]}
    local head=${cur:0:${#cur}-${#tail}}
    [[ -n $head ]] && COMPREPLY=("${COMPREPLY[@]#"$head"}")
}

# Fills COMPREPLY for the words, cword, cur and prev of _quillstack_cli.
_quillstack_cli_replies() {
    local commands="init check watch add list show payload text rename delete clear stats prefs sources spaces
        space-add space-rename space-delete pin unpin shortcut import-pasty import-from"
    local flags="copy_only recording_paused panel_at_bottom recognize_new_images"
    local numbers="clip_limit history_limit_mib retention_days item_limit_mib ignored_apps"

    # The command is the first word that is neither an option nor the folder of --data-dir.
    local i command= command_at=0 data_dir=()
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --data-dir) data_dir=(--data-dir "${words[i+1]}"); ((i++)) ;;
            --data-dir=*) data_dir=("${words[i]}") ;;
            -*) ;;
            *) command=${words[i]}; command_at=$i; break ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $prev == --data-dir ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        elif [[ $cur == --data-dir=* ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -P --data-dir= -- "${cur#--data-dir=}")
        elif [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--data-dir --help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        fi
        return
    fi

    local position=$((cword - command_at)) first=${words[command_at+1]}
    case $command in
        add)
            case $prev in
                --source | --bundle) return ;;
                --rep)
                    if [[ $cur == *=@* ]]; then
                        compopt -o filenames 2>/dev/null
                        mapfile -t COMPREPLY < <(compgen -f -P "${cur%%=@*}=@" -- "${cur#*=@}")
                    else
                        compopt -o nospace 2>/dev/null
                        mapfile -t COMPREPLY < <(compgen -W "UTF8_STRING= text/plain= text/html= text/uri-list= image/png=" -- "$cur")
                    fi
                    return ;;
            esac
            mapfile -t COMPREPLY < <(compgen -W "--source --bundle --item --rep --json --help" -- "$cur") ;;
        list)
            case $prev in
                --kind) mapfile -t COMPREPLY < <(compgen -W "text rich url color image video file" -- "$cur") ;;
                --period) mapfile -t COMPREPLY < <(compgen -W "0 1 2 3 4" -- "$cur") ;;
                --space) mapfile -t COMPREPLY < <(compgen -W "$(_quillstack_cli_spaces "${data_dir[@]}")" -- "$cur") ;;
                --search | --source) ;;
                *) mapfile -t COMPREPLY < <(compgen -W "--search --kind --space --source --period --json --help" -- "$cur") ;;
            esac ;;
        payload)
            [[ $prev == --rep ]] && return
            mapfile -t COMPREPLY < <(compgen -W "--rep --json --help" -- "$cur") ;;
        import-from)
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--plan --raise-limits --json --help" -- "$cur")
            elif ((position == 1)); then
                mapfile -t COMPREPLY < <(compgen -W "copyq gpaste klipper clipit parcellite clipman" -- "$cur")
            else
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            fi ;;
        import-pasty)
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--plan --raise-limits --json --help" -- "$cur")
            else
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            fi ;;
        prefs)
            if [[ $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W "--json --help" -- "$cur")
            elif ((position == 1)); then
                mapfile -t COMPREPLY < <(compgen -W "set reset" -- "$cur")
            elif [[ $first == set && $cur == *=* ]]; then
                local field=${cur%%=*}
                [[ " $flags " == *" $field "* ]] &&
                    mapfile -t COMPREPLY < <(compgen -W "$field=true $field=false" -- "$cur")
            elif [[ $first == set ]]; then
                compopt -o nospace 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -W "$(printf '%s= ' $numbers $flags)" -- "$cur")
            fi ;;
        space-rename | space-delete | pin)
            local space_at=1
            [[ $command == pin ]] && space_at=2
            if [[ $cur != -* ]] && ((position == space_at)); then
                mapfile -t COMPREPLY < <(compgen -W "$(_quillstack_cli_spaces "${data_dir[@]}")" -- "$cur")
            else
                mapfile -t COMPREPLY < <(compgen -W "--json --help" -- "$cur")
            fi ;;
        *)
            mapfile -t COMPREPLY < <(compgen -W "--json --help" -- "$cur") ;;
    esac
}

complete -F _quillstack_cli quillstack-cli
