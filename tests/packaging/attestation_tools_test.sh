#!/usr/bin/env bash
# The attestation files checked by tools that did not write them: the DSSE
# signature by openssl over a PAE put together with printf, the statement by
# jq against sha256sum of the artifacts and the receipt itself, and the
# Sigstore bundle by a Sigstore client library (npm), offline with the key.
# Usage: attestation_tools_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH=$build:$PATH
cd "$scratch" || exit 1
passed=0 failed=0
check() {  # check NAME COMMAND...: passes when COMMAND succeeds
  local name=$1; shift
  if "$@" >"$scratch/check.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
    sed 's/^/  | /' "$scratch/check.log"
  fi
}

# A job that builds app.tar twice (two digests) and also records lib.tar.
vouchtrail new --out r.json --actor ci --authorization "change 7" --summary "Publish" >/dev/null || exit 1
printf 'one' > app.tar; printf 'lib' > lib.tar
first_app=$(sha256sum app.tar | cut -d' ' -f1)
vouchtrail run --receipt r.json --artifact app.tar --artifact lib.tar -- true >/dev/null 2>&1 || exit 1
printf 'two' > app.tar
second_app=$(sha256sum app.tar | cut -d' ' -f1)
lib=$(sha256sum lib.tar | cut -d' ' -f1)
vouchtrail record --receipt r.json --tool packager --artifact app.tar --output-json '{"ratio":1.0}' \
  >/dev/null || exit 1
vouchtrail seal --receipt r.json --intoto r.intoto.jsonl --sigstore-bundle r.sigstore.json >/dev/null || exit 1

# The DSSE signature, by hand: PAE = "DSSEv1" SP LEN(type) SP type SP LEN(body) SP body.
jq -r .payload r.intoto.jsonl | base64 -d > payload.json
type=$(jq -r .payloadType r.intoto.jsonl)
{ printf 'DSSEv1 %d %s %d ' "${#type}" "$type" "$(stat -c %s payload.json)"; cat payload.json; } > pae.bin
jq -r '.signatures[0].sig' r.intoto.jsonl | base64 -d > signature.bin
{ echo '-----BEGIN PUBLIC KEY-----'
  echo "MCowBQYDK2VwAyEA$(jq -r .proof.public_key r.json)"
  echo '-----END PUBLIC KEY-----'; } > public.pem
check "openssl verifies the envelope's signature over the PAE" \
  openssl pkeyutl -verify -pubin -inkey public.pem -rawin -in pae.bin -sigfile signature.bin
check "the payload type is in-toto's" test "$type" = application/vnd.in-toto+json
check "the keyid is the SHA-256 of the key's DER, in base64" test "$(jq -r '.signatures[0].keyid' r.intoto.jsonl)" = \
  "$(openssl pkey -pubin -in public.pem -outform DER | openssl dgst -sha256 -binary | base64)"

# The statement, read by jq.
check "a Statement v1 of the receipt format" jq -e '._type == "https://in-toto.io/Statement/v1"
  and .predicateType == "https://vouchtrail.dev/receipt/v1"' payload.json
check "the subjects: the receipt, then each artifact and digest once, in order" jq -e \
  --slurpfile r r.json --arg a1 "$first_app" --arg lib "$lib" --arg a2 "$second_app" \
  '[.subject[] | [.name, .digest.sha256]] == [[$r[0].receipt_id, $r[0].proof.bundle_sha256],
     ["app.tar", $a1], ["lib.tar", $lib], ["app.tar", $a2]]' payload.json
check "the predicate is the receipt" jq -e --slurpfile r r.json '.predicate == $r[0]
  and .predicate.receipt_id == $r[0].receipt_id' payload.json
check "numbers in the predicate as the receipt stores them" grep -q '"output":{"ratio":1.0}' payload.json
check "the envelope is one line" test "$(wc -l < r.intoto.jsonl)" -eq 1
check "the bundle holds the same envelope" jq -e --slurpfile e r.intoto.jsonl \
  '.mediaType == "application/vnd.dev.sigstore.bundle.v0.3+json" and .dsseEnvelope == $e[0]
   and .verificationMaterial.publicKey.hint == $e[0].signatures[0].keyid
   and .verificationMaterial.tlogEntries == []' r.sigstore.json

# The bundle, read by a Sigstore client library.
sigstore=$source_dir/tests/packaging/sigstore
if [ -d "$sigstore/node_modules/@sigstore/verify" ] && command -v node >/dev/null; then
  key=$(jq -r .proof.public_key r.json)
  check "the Sigstore client verifies the bundle" node "$sigstore/verify_bundle.js" r.sigstore.json "$key"
  jq -c '.dsseEnvelope.payload |= (@base64d | sub("Publish"; "PublisH") | @base64)' r.sigstore.json > edited.json
  check "the Sigstore client refuses an edited payload" \
    bash -c '! node "$1" edited.json "$2"' _ "$sigstore/verify_bundle.js" "$key"
else
  failed=$((failed + 1))
  echo "FAIL: the Sigstore client is not installed: npm ci --prefix tests/packaging/sigstore (scripts/dev.sh test does)"
fi

# A timestamped bundle: the token checked by openssl on its own, and the
# bundle by the Sigstore client with the authority as its only trusted one.
mkdir authority
coproc authority_server { python3 "$source_dir/tests/support/local_server.py" "$scratch/authority"; }
trap 'kill "$authority_server_PID" 2>/dev/null; rm -rf "$scratch"' EXIT
read -r -t 60 http_port _ <&"${authority_server[0]}" || { echo "FAIL: the local authority did not start"; exit 1; }
vouchtrail attest --receipt r.json --sigstore-bundle stamped.json \
  --timestamp-url "http://127.0.0.1:$http_port/tsa" >/dev/null || exit 1
jq -r '.verificationMaterial.timestampVerificationData.rfc3161Timestamps[0].signedTimestamp' stamped.json |
  base64 -d > token.tsr
jq -r '.dsseEnvelope.signatures[0].sig' stamped.json | base64 -d > stamped-signature.bin
check "openssl verifies the timestamp over the bundle's signature" \
  openssl ts -verify -in token.tsr -data stamped-signature.bin -CAfile authority/root.pem
check "openssl refuses it under another root" \
  bash -c '! openssl ts -verify -in token.tsr -data stamped-signature.bin -CAfile authority/other-root.pem'
check "one timestamp, beside the key, over the same envelope" jq -e --slurpfile b r.sigstore.json \
  '(.verificationMaterial.timestampVerificationData.rfc3161Timestamps | length) == 1
   and .dsseEnvelope == $b[0].dsseEnvelope and .verificationMaterial.publicKey == $b[0].verificationMaterial.publicKey' \
  stamped.json
cat authority/tsa.pem authority/intermediate.pem authority/root.pem > authority-chain.pem
if [ -d "$sigstore/node_modules/@sigstore/verify" ] && command -v node >/dev/null; then
  check "the Sigstore client verifies the timestamped bundle with the authority" \
    node "$sigstore/verify_bundle.js" stamped.json "$key" authority-chain.pem
  check "the Sigstore client refuses a bundle without a timestamp when one is required" \
    bash -c '! node "$1" r.sigstore.json "$2" authority-chain.pem' _ "$sigstore/verify_bundle.js" "$key"
  check "the Sigstore client refuses the timestamp of another authority" \
    bash -c '! node "$1" stamped.json "$2" authority/other-root.pem' _ "$sigstore/verify_bundle.js" "$key"
fi

echo "attestation tools: $passed passed, $failed failed"
(( failed == 0 ))
