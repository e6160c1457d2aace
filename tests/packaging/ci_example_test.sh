#!/usr/bin/env bash
# Runs examples/ci-receipt.sh end to end with the built program on PATH, in a
# scratch workspace: once as a passing job and once with a failing step, which
# must still leave a sealed, valid receipt, its page and its attestation, and
# no key; then sealed with a team key, and timestamped by a local authority.
# Usage: ci_example_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source_dir=$2
example=$2/examples/ci-receipt.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH=$build:$PATH
passed=0 failed=0
fail() { echo "FAIL ($job): $*"; job_failed=1; }

# run_job NAME EXPECTED_STATUS EXPECTED_EVENTS [SETUP [EXPECTED_MESSAGE]]
run_job() {
  job=$1 job_failed=0
  local want_status=$2 want_events=$3 setup=${4:-}
  local want_message=${5:-receipt chain and Ed25519 signature are valid}
  local workspace=$scratch/$job tmp=$scratch/$job-tmp
  mkdir -p "$workspace" "$tmp"
  (cd "$workspace" && eval "$setup")
  (cd "$workspace" && TMPDIR=$tmp CHANGE_ID=482 bash "$example" </dev/null >"$scratch/$job.log" 2>&1)
  local status=$?
  [[ $status == "$want_status" ]] || fail "exit status $status, wanted $want_status"
  local listed
  listed=$(cd "$workspace/evidence" 2>/dev/null && ls -A | tr '\n' ' ')
  [[ $listed == "job.intoto.jsonl job.receipt.html job.receipt.json job.sigstore.json " ]] ||
    fail "evidence holds: $listed"
  [[ -z $(find "$workspace" "$tmp" -name '*.key') ]] || fail "a key file was left behind"
  [[ -z ${SIGNING_KEY_FILE:-} || -f $SIGNING_KEY_FILE ]] || fail "the team key was removed"
  [[ -z $(ls -A "$tmp") ]] || fail "the private key folder was not removed"
  local report
  report=$(vouchtrail verify "$workspace/evidence/job.receipt.json" --json) || fail "verify: $report"
  [[ $(jq -r '"\(.valid) \(.event_count)"' <<<"$report") == "true $want_events" ]] ||
    fail "wanted a valid receipt of $want_events events: $report"
  local attested
  for attestation in job.intoto.jsonl job.sigstore.json; do
    attested=$(vouchtrail verify "$workspace/evidence/$attestation" --json) || fail "verify $attestation: $attested"
    # The bundle's report also lists its timestamps, when it has any.
    [[ $(jq -c 'del(.timestamps)' <<<"$attested") == "$report" ]] || fail "$attestation reports otherwise: $attested"
  done
  grep -q "$want_message" "$scratch/$job.log" || fail "the job did not print: $want_message"
  if (( job_failed )); then
    failed=$((failed + 1))
    sed 's/^/  | /' "$scratch/$job.log"
  else
    passed=$((passed + 1))
  fi
}

# A decision and two steps.
run_job passing 0 3
# The first step cannot write its file: the job stops there with the step's
# status, and the receipt holds the decision and the failed step.
run_job failing 2 2 'mkdir -p dist/release-notes.txt'
# Sealed with a team key kept outside the job, and verified against its
# public half; against another key the job fails, though the receipt is intact.
mkdir -p "$scratch/secrets"
team=$(vouchtrail keygen --out "$scratch/secrets/team.key" | sed 's/^Public key: //')
other=$(vouchtrail keygen --out "$scratch/secrets/other.key" | sed 's/^Public key: //')
SIGNING_KEY_FILE=$scratch/secrets/team.key SIGNING_PUBLIC_KEY=$team run_job pinned 0 3
SIGNING_KEY_FILE=$scratch/secrets/team.key SIGNING_PUBLIC_KEY=$other run_job wrong-key 1 3 '' \
  'public key is not an expected key'

# Timestamped by an authority on 127.0.0.1 (the tests' own), and verified
# against its root; against another root the job fails.
mkdir "$scratch/authority"
coproc authority { python3 "$source_dir/tests/support/local_server.py" "$scratch/authority"; }
read -r -t 60 port _ <&"${authority[0]}" || { echo "FAIL: the local authority did not start"; exit 1; }
TIMESTAMP_URL=http://127.0.0.1:$port/tsa TSA_CERT=$scratch/authority/root.pem run_job timestamped 0 3 '' \
  'timestamped 2[0-9-]*T[0-9:]*Z by Test Timestamps'
[[ $(jq '.verificationMaterial.timestampVerificationData.rfc3161Timestamps | length' \
  "$scratch/timestamped/evidence/job.sigstore.json") == 1 ]] || { echo "FAIL: the bundle carries no timestamp"; failed=$((failed + 1)); }
TIMESTAMP_URL=http://127.0.0.1:$port/tsa TSA_CERT=$scratch/authority/other-root.pem run_job other-authority 1 3 '' \
  'attestation did not verify'
kill "$authority_PID" 2>/dev/null

echo "CI example: $passed passed, $failed failed"
(( failed == 0 ))
