#!/usr/bin/env bash
# Makes the fixture of a timestamp whose authority certificate has expired
# since: a root valid for a century, an authority certificate valid from an
# hour before the run to two minutes after it, and a token made at once,
# with a genTime in milliseconds. `openssl ts -reply` always stamps the
# current time, so the only sound way to a token older than its
# certificate's end is to keep one: after two minutes the certificate has
# expired for good, and the token must still verify at its own time.
#
#   bash tests/data/tsa-expired/make.sh build/vouchtrail   (then commit what it wrote)
#
# Writes root.pem, bundle.json (a Sigstore bundle of a sealed receipt of one
# event, with that timestamp in it), signature.bin (the bundle's signature,
# the timestamped bytes) and response.tsr (the TimeStampResp, DER).
set -euo pipefail
vouchtrail=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > ca.cnf <<'CNF'
[ ca ]
default_ca = test
[ test ]
database = index.txt
new_certs_dir = .
serial = ca.serial
default_md = sha256
policy = any
[ any ]
commonName = supplied
[ root ]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ tsa ]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[ authority ]
serial = tsa.serial
signer_cert = tsa.pem
signer_key = tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256
clock_precision_digits = 3
ess_cert_id_alg = sha256
CNF
touch index.txt
echo 01 > ca.serial
echo 01 > tsa.serial
for name in root tsa; do
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out $name.key 2>/dev/null
done
openssl req -new -x509 -key root.key -subj "/CN=Expired Authority Root" -days 36500 \
  -config ca.cnf -extensions root -out root.pem
openssl req -new -key tsa.key -subj "/CN=Short-Lived Timestamps" -out tsa.csr
openssl ca -batch -notext -config ca.cnf -cert root.pem -keyfile root.key -in tsa.csr -out tsa.pem \
  -extfile ca.cnf -extensions tsa \
  -startdate "$(date -u -d '-1 hour' +%Y%m%d%H%M%SZ)" -enddate "$(date -u -d '+2 minutes' +%Y%m%d%H%M%SZ)" 2>/dev/null
"$vouchtrail" new --out r.json --actor ci@example --authorization "change 1" --summary "Timestamp fixture" >/dev/null
"$vouchtrail" record --receipt r.json --tool fixture >/dev/null
"$vouchtrail" seal --receipt r.json --sigstore-bundle unstamped.json >/dev/null
jq -r '.dsseEnvelope.signatures[0].sig' unstamped.json | base64 -d > signature.bin
openssl ts -query -data signature.bin -sha256 -cert -out request.tsq
openssl ts -reply -config ca.cnf -section authority -queryfile request.tsq -out response.tsr 2>/dev/null
openssl ts -verify -in response.tsr -queryfile request.tsq -CAfile root.pem >/dev/null
jq -c --arg t "$(base64 -w0 response.tsr)" \
  '.verificationMaterial.timestampVerificationData = {rfc3161Timestamps: [{signedTimestamp: $t}]}' \
  unstamped.json > bundle.json
cp root.pem bundle.json signature.bin response.tsr "$here/"
openssl ts -reply -in response.tsr -text | grep -E '^Time stamp:'
openssl x509 -in tsa.pem -noout -enddate
