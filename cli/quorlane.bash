# Bash completion for quorlane: commands, each command's options, and files where a file
# or folder is expected. Installed as share/bash-completion/completions/quorlane.
_quorlane() {
    local cur prev command i
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    command=
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            render|compile|inspect|check|help) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    case $prev in
        -p|--partials) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        -o|--output|--archive|-l|--partial) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "json yaml" -- "$cur")); return ;;
        --set|--set-json|--each|--delimiters|-j|--jobs|--max-output|--max-input|--max-depth) return ;;
    esac

    local options
    case $command in
        render) options="--format --set --set-json --env -p --partials -l --partial --delimiters -o --output
                         --archive --each -j --jobs --max-output --max-input --max-depth -h --help" ;;
        compile) options="-o --output -p --partials -l --partial --all-partials --delimiters --max-input
                          --max-depth -h --help" ;;
        inspect) options="--max-input -h --help" ;;
        check) options="-p --partials -l --partial --names --delimiters --max-input --max-depth -h --help" ;;
        help) COMPREPLY=($(compgen -W "render compile inspect check" -- "$cur")); return ;;
        *) COMPREPLY=($(compgen -W "render compile inspect check help --help --version" -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _quorlane quorlane
