# bash completion for sms-gateway-sim                      -*- shell-script -*-

_sms_gateway_sim()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --listen)
            COMPREPLY=($(compgen -W '127.0.0.1:18086 127.0.0.1:0' -- "$cur"))
            return ;;
        --reply-status)
            COMPREPLY=($(compgen -W '200 400 403 404 500 502 503' -- "$cur"))
            return ;;
        --code-page | --account | --delay-ms | --max-body | --max-connections | \
        --head-timeout-ms | --body-timeout-ms)
            return ;;
    esac
    COMPREPLY=($(compgen -W '--help --version --listen --allow-remote --code-page
        --account --reply-status --delay-ms --close-early --max-body
        --max-connections --head-timeout-ms --body-timeout-ms' -- "$cur"))
} &&
    complete -F _sms_gateway_sim sms-gateway-sim
