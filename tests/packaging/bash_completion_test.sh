#!/usr/bin/env bash
# Sources the generated bash completion and checks what it offers for a few
# command lines, as bash would call it after splitting the line into words.
# Usage: bash_completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$1

# shellcheck source=/dev/null
source "$completion"
if ! complete -p vouchtrail | grep -q -- '-F _vouchtrail'; then
  echo "FAIL: sourcing $completion registers no completion for vouchtrail"
  exit 1
fi

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir"
mkdir sub
touch r.json r.json.key some.txt

passed=0 failed=0

# offered WORD... : the completions for the words, the last one being the
# word under the cursor; sorted, one per line.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(( $# - 1 ))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _vouchtrail vouchtrail "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" 2>/dev/null
  (( ${#COMPREPLY[@]} )) && printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

# expect "EXPECTED WORDS" WORD... : exactly these completions.
expect() {
  local want got
  want=$(tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -u)
  shift
  got=$(offered "$@")
  if [[ $got == "$want" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL: %s\n  want: %s\n  got:  %s\n' "$*" "$(echo $want)" "$(echo $got)"
  fi
}

# includes WORD WORD... : the completions include WORD.
includes() {
  local word=$1
  shift
  if offered "$@" | grep -qx -- "$word"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL: %s\n  want %s among: %s\n' "$*" "$word" "$(offered "$@" | head -20 | tr '\n' ' ')"
  fi
}

# Commands and the program's own options.
expect "demo new record run seal verify prune keygen render show attest help" vouchtrail ''
expect "record render run" vouchtrail r
expect "-h --help -V --version" vouchtrail -
# Options of a command, by prefix; one given already is not offered again
# unless it repeats.
expect "--redact-env --retention-days" vouchtrail new --re
expect "--scope" vouchtrail new --scope a --sc
expect "" vouchtrail new --summary s --su
expect "--tool --artifact --redact -h --help --" vouchtrail run --receipt r.json ''
# Values: paths complete files, --dir only directories, free text nothing.
expect "r.json r.json.key" vouchtrail seal --receipt r
expect "r.json r.json.key" vouchtrail seal --receipt = r
expect "sub" vouchtrail prune --dir s
expect "" vouchtrail new --actor ''
expect "" vouchtrail new --retention-days ''
# verify's argument is a file; help names a command once.
expect "r.json r.json.key" vouchtrail verify r
# It takes several files.
expect "r.json r.json.key" vouchtrail verify r.json r
expect "r.json r.json.key" vouchtrail show r
expect "--events --help" vouchtrail show --
expect "--json --expect-key --tsa-cert --help" vouchtrail verify --
# A trusted key is free text, and repeats.
expect "" vouchtrail verify r.json --expect-key ''
expect "--json --expect-key --tsa-cert --help" vouchtrail verify r.json --expect-key k --
expect "r.json r.json.key" vouchtrail render --receipt r.json --html r
expect "--key --intoto --sigstore-bundle --timestamp-url --timestamp-timeout -h --help" vouchtrail attest --receipt r.json ''
expect "--timestamp-url --timestamp-timeout" vouchtrail seal --receipt r.json --ti
expect "--sigstore-bundle" vouchtrail seal --receipt r.json --si
expect "new" vouchtrail help n
expect "" vouchtrail help new ''
# After run's "--": a command first, then its arguments.
includes echo vouchtrail run --receipt r.json -- ech
expect "some.txt sub" vouchtrail run --receipt r.json -- ls s
expect "" vouchtrail run --receipt r.json -- ls --re

echo "bash completion: $passed passed, $failed failed"
(( failed == 0 ))
