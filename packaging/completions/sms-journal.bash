# bash completion for sms-journal                          -*- shell-script -*-

_sms_journal()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --journal)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --format)
            COMPREPLY=($(compgen -W 'table csv json' -- "$cur"))
            return ;;
        --status)
            # A list: complete the word after the last comma.
            local done=${cur%"${cur##*,}"}
            COMPREPLY=($(compgen -P "$done" -W 'posting sent failed not-sent unknown' \
                -- "${cur##*,}"))
            compopt -o nospace 2>/dev/null
            return ;;
        --since | --until | --number | --batch-id | --batch)
            return ;;
    esac
    COMPREPLY=($(compgen -W '--help --version --journal --since --until --status
        --number --batch-id --batches --format --spreadsheet-safe' -- "$cur"))
} &&
    complete -F _sms_journal sms-journal
