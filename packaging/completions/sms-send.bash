# bash completion for sms-send                             -*- shell-script -*-

_sms_send()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i
    # Options come before the first NUMBER; after it, and after "--", all is text.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --) return ;;
            --url | --user | --password-file | --code-page | --read-timeout | \
            --max-reply-size | --accepted-reply | --refused-reply | --journal | \
            --batch | --batch-id | --rate | --parallel | --encoding | --separator | \
            --number-column | --message-column | --template | --template-file)
                ((i++)) ;;
            -*) ;;
            *) return ;;
        esac
    done
    case $prev in
        --password-file | --journal | --template-file)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --batch)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            [[ -z $cur || $cur == - ]] && COMPREPLY+=(-)
            return ;;
        --encoding)
            COMPREPLY=($(compgen -W 'auto utf-8 utf-16 gb18030' -- "$cur"))
            return ;;
        --separator)
            COMPREPLY=($(compgen -W ', ; tab' -- "$cur"))
            return ;;
        --url | --user | --code-page | --read-timeout | --max-reply-size | \
        --accepted-reply | --refused-reply | --batch-id | --rate | --parallel | \
        --number-column | --message-column | --template)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--help --version --url --user --password-stdin
            --password-file --password-keyring --save-password --forget-password
            --code-page --read-timeout --max-reply-size --accepted-reply
            --refused-reply --journal --no-journal --quiet --batch --batch-id
            --resume --resend-unknown --rate --parallel --encoding --separator
            --number-column --message-column --template --template-file
            --skip-duplicates --dry-run' -- "$cur"))
    fi
} &&
    complete -F _sms_send sms-send
