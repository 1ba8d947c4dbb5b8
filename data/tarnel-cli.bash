# bash completion for tarnel-cli: commands, options, files for local arguments.

_tarnel_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="ls get put mirror rm mkdir mv chmod quote parse-listing"
    local options="-h --help -V --version -v --verbose --passive --active --parallel --retries
        --retry-delay --timeout --limit-down --limit-up --overwrite --resume --skip --ascii --binary
        --auto --move --no-reuse --tls --implicit-tls --tls-trust --proxy-type --proxy --proxy-user --proxy-pass --log --site --password-file
        --charset -l --long --json --max-list-lines --reverse --delete --only-newer --dry-run --exclude --today
        --verify --no-verify --checksum"
    local valued=" --tls-trust --parallel --retries --retry-delay --timeout --limit-down --limit-up --proxy-type
        --proxy --proxy-user --proxy-pass --log --site --password-file --charset --today --max-list-lines --exclude "

    case $prev in
        --charset)
            COMPREPLY=($(compgen -W "auto GB18030 GBK Big5 Shift_JIS EUC-KR windows-1250 windows-1251 windows-1252 ISO-8859-1" -- "$cur"))
            return ;;
        --log|--password-file)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
    esac
    if [[ $valued == *" $prev "* ]]; then
        COMPREPLY=()
        return
    fi

    # The command is the first word that is neither an option nor an option's value.
    local i command= word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == -* ]]; then
            [[ $valued == *" $word "* ]] && ((i++))
            continue
        fi
        command=$word
        break
    done

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    elif [[ $command == get || $command == put || $command == mirror ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        COMPREPLY=()
    fi
}
complete -o filenames -F _tarnel_cli tarnel-cli
