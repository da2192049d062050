#!/usr/bin/env bash
# The bash completion, sourced as bash-completion would, against command
# lines typed so far: the words offered at the last one.
set -u
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch app.s19 app_linear.s19 notes.txt
mkdir sub
# shellcheck source=/dev/null
source "$script" || { echo "cannot source $script"; exit 1; }
declare -F _tovamar >/dev/null || { echo "$script defines no _tovamar"; exit 1; }

failed=0
passed=0
# check "EXPECTED (sorted, one space between)" WORD...: the last word is the one being completed.
check() {
    local want=$1
    shift
    COMP_WORDS=(Tovamar "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tovamar
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
    if [[ $got == "$want" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: Tovamar $* -> '$got', expected '$want'"
    fi
}

check "-cb -cl -crc -crop" -c
check "-lfp -lp" -l
check "-h -header -help" -h
check "-s2 -start -strict -sum" -s
check "CRC-8/AUTOSAR CRC-8/CDMA2000 CRC-8/SAE-J1850 CRC-8/SMBUS" -sum crc-8
check "" -sum CRC3
check "XOR8" -sum X
check "" -sum CRC-32 0 ""
check "" -sum CRC-32 0 FFFB ""
check "app.s19 app_linear.s19" -sum CRC-32 0 FFFB FFFC app
check "-ihex -info" -i
check "--help --version -? -add -b -bin -cb -cl -crc -crop -es -exclude -f -h -header -help -ihex -info -lfp -lp -m -mirto -o -ob -of -oo -pellan -q -rf -s2 -start -strict -sum -version -vexa -win" -
check "app.s19 app_linear.s19" -add app
check "" -header ""
check "" -exclude 0 ""
check "app.s19 app_linear.s19" -exclude 0 FF app
check "" -start ""
check "app.s19 app_linear.s19" -start 1000 app
check "-version -vexa" -v
check "--help --version" --
check "app.s19 app_linear.s19" app
check "app.s19 app_linear.s19 notes.txt sub" ""
check "app.s19 app_linear.s19" -o app
check "app.s19 app_linear.s19 notes.txt sub" -CL ""
check "sub" -cb s
check "" -m ""
check "" -m 0 ""
check "" -m 0 FFFF ""
check "app.s19 app_linear.s19" -m 0 FFFF 32 app
check "" -b 8 ""
check "app.s19 app_linear.s19" -b 8 38 app
check "" -F ""
check "" -es 0 -of ""
check "" -lfp ""
check "app.s19 app_linear.s19" -lfp FD app
check "" -win 1400 3FFF ""
check "app.s19 app_linear.s19" -win 1400 3FFF C app
check "" -oo ""
# The word after -o is a file name even when it begins with "-".
check "" -o -o
check "-o -ob -of -oo" -crc -o

echo "$passed passed, $failed failed"
((failed == 0))
