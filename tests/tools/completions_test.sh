#!/usr/bin/env bash
# The bash completions against the programs themselves: every option a
# program's --help lists is offered, values where the program takes a fixed
# set, nothing once sms-send's text has begun.
#   completions_test.sh COMPLETIONS_DIR SMS_SEND SMS_JOURNAL SMS_GATEWAY_SIM
set -u
dir=$1
declare -A programs=([sms-send]=$2 [sms-journal]=$3 [sms-gateway-sim]=$4)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# What the completion offers for the words given, the last one being typed.
offered() {
    local function=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$function"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

for program in "${!programs[@]}"; do
    source "$dir/$program.bash" || fail "$program.bash does not load"
    function=$(complete -p "$program" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    [ -n "$function" ] || { fail "$program: no completion function"; continue; }
    # The long options of --help, each at the start of its line.
    options=$("${programs[$program]}" --help | sed -n 's/^  \(-h,\)\{0,1\}\(--[a-z-]*\).*/\2/p' | sed 's/,.*//' | sort -u)
    all=$(offered "$function" "$program" --)
    for option in $options; do
        grep -qxF -- "$option" <<<"$all" || fail "$program: $option is not offered"
    done
    # Nothing offered that the program does not take.
    for option in $all; do
        grep -qxF -- "$option" <<<"$options" || fail "$program: $option is offered but not taken"
    done
done

source "$dir/sms-journal.bash"
[ "$(offered _sms_journal sms-journal --format '' | tr '\n' ' ')" = "csv json table " ] ||
    fail "sms-journal --format: $(offered _sms_journal sms-journal --format '')"
[ "$(offered _sms_journal sms-journal --status sent,f | tr '\n' ' ')" = "sent,failed " ] ||
    fail "sms-journal --status sent,f: $(offered _sms_journal sms-journal --status sent,f)"
source "$dir/sms-send.bash"
[ "$(offered _sms_send sms-send --encoding g | tr '\n' ' ')" = "gb18030 " ] ||
    fail "sms-send --encoding g"
[ -z "$(offered _sms_send sms-send --user me 13800138000 --)" ] ||
    fail "sms-send offers options after the first NUMBER"
[ -n "$(offered _sms_send sms-send --user me --)" ] ||
    fail "sms-send offers no option after an option's value"
[ -z "$(offered _sms_send sms-send -- --)" ] || fail "sms-send offers options after --"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/list.csv"
[ "$(offered _sms_send sms-send --batch "$scratch/li")" = "$scratch/list.csv" ] ||
    fail "sms-send --batch does not complete a file name"

[ "$failures" -eq 0 ] && echo "completions: all offered as the programs take them"
exit $((failures > 0))
