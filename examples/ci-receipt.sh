#!/usr/bin/env bash
# Signed evidence for one CI job: open a receipt, record the decision the job
# acts on, wrap each real step with `vouchtrail run`, and seal on the way out
# whether the job passed or failed. The signing key stays outside the
# workspace and is deleted after sealing; only the receipt, its page and
# its in-toto attestation (for tools that read attestations, as a DSSE
# envelope and as a Sigstore bundle) are left to upload.
#
# Needs vouchtrail and jq on PATH. Optional environment:
#   EVIDENCE_DIR  folder for the receipt and its page (default: evidence)
#   CI_ACTOR      the declared actor (default: user@host)
#   CHANGE_ID     the change that authorises this job (default: local)
#   DEPLOY_TOKEN  a secret the steps may use; its value never reaches the receipt
#   SIGNING_KEY_FILE  a key file made once by `vouchtrail keygen` and kept in the
#                 CI's secrets: seal with it instead of the receipt's own key
#   SIGNING_PUBLIC_KEY  the public key verifiers trust (what keygen printed):
#                 the receipt must be sealed with it to verify
#   TIMESTAMP_URL an RFC 3161 timestamp authority: the bundle then carries its
#                 timestamp, proof that the evidence existed by that time
#   TSA_CERT      that authority's root certificate (PEM): the bundle must then
#                 carry a timestamp it vouches for to verify
set -euo pipefail

evidence_dir=${EVIDENCE_DIR:-evidence}
receipt=$evidence_dir/job.receipt.json
page=$evidence_dir/job.receipt.html
attestation=$evidence_dir/job.intoto.jsonl
bundle=$evidence_dir/job.sigstore.json
change=${CHANGE_ID:-local}

# A private folder outside the workspace: whoever holds the key can sign
# other receipts in this job's name.
key_dir=$(mktemp -d)
key=$key_dir/job.key
seal_key=${SIGNING_KEY_FILE:-$key}
expect_key=()
if [ -n "${SIGNING_PUBLIC_KEY:-}" ]; then expect_key=(--expect-key "$SIGNING_PUBLIC_KEY"); fi
timestamp=()
if [ -n "${TIMESTAMP_URL:-}" ]; then timestamp=(--timestamp-url "$TIMESTAMP_URL"); fi
tsa_cert=()
if [ -n "${TSA_CERT:-}" ]; then tsa_cert=(--tsa-cert "$TSA_CERT"); fi

vouchtrail new --out "$receipt" --key "$key" \
  --actor "${CI_ACTOR:-${USER:-ci}@$(uname -n)}" \
  --authorization "change $change approved" \
  --summary "Build and check the release notes" \
  --scope "workspace:dist/**" \
  --redact-env DEPLOY_TOKEN

seal_and_verify() {
  local status=$?
  trap - EXIT
  # Seal whatever happened, so a failed job still leaves evidence. Without
  # an answer from the timestamp authority the receipt, page and envelope
  # are still written; `vouchtrail attest` can write the bundle later.
  if ! vouchtrail seal --receipt "$receipt" --key "$seal_key" --html "$page" \
      --intoto "$attestation" --sigstore-bundle "$bundle" "${timestamp[@]}"; then
    status=1
  fi
  rm -rf "$key_dir"
  # pipefail: an invalid receipt (exit 3) fails the pipeline even though jq
  # has read the report.
  if ! vouchtrail verify "$page" --json "${expect_key[@]}" | jq -r '"\(.receipt_id): \(.message)"'; then
    echo "receipt did not verify" >&2
    status=1
  fi
  # The attestation carries the same receipt, signed by the same key, and
  # the authority's timestamp if one was asked for.
  if ! vouchtrail verify "$bundle" --json "${expect_key[@]}" "${tsa_cert[@]}" |
      jq -r '.timestamps[]? | "timestamped \(.time) by \(.authority)"'; then
    echo "attestation did not verify" >&2
    status=1
  fi
  echo "upload $receipt, $page, $attestation and $bundle"
  exit "$status"
}
trap seal_and_verify EXIT

# The decision this job acts on, declared by the job itself.
vouchtrail record --receipt "$receipt" --kind decision --tool release-gate \
  --input-json "$(jq -cn --arg change "$change" '{change: $change}')" \
  --output-json '{"approved":true}'

# The job's real steps; replace them with your own. Each one is recorded with
# its output and exit code, and `run` passes the exit code on, so `set -e`
# stops the job at the first failing step as it would without vouchtrail.
mkdir -p dist
vouchtrail run --receipt "$receipt" --tool sh -- \
  sh -c 'printf "Release notes for change %s\n" "$1" > dist/release-notes.txt' sh "$change"
vouchtrail run --receipt "$receipt" --tool sha256sum --artifact dist/release-notes.txt -- \
  sha256sum dist/release-notes.txt
