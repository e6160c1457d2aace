// Verifies a Sigstore bundle offline with a Sigstore client library, as a
// consumer of vouchtrail's attestations would: the signer's Ed25519 public
// key is trusted as given (found by the bundle's key hint), and no
// transparency-log entry or timestamp is required.
// Usage: node verify_bundle.js BUNDLE_FILE BASE64_PUBLIC_KEY
// Prints "verified" and exits 0, or prints the library's error and exits 1.
'use strict';
const fs = require('fs');
const { bundleFromJSON } = require('@sigstore/bundle');
const { Verifier, toSignedEntity, toTrustMaterial } = require('@sigstore/verify');

const [bundlePath, publicKey] = process.argv.slice(2);
try {
  const bundle = bundleFromJSON(JSON.parse(fs.readFileSync(bundlePath, 'utf8')));
  // The DER SubjectPublicKeyInfo of an Ed25519 key: a fixed header, then the key.
  const spki = Buffer.concat([Buffer.from('302a300506032b6570032100', 'hex'), Buffer.from(publicKey, 'base64')]);
  const hint = bundle.verificationMaterial.content.publicKey.hint;
  const noAuthorities = { tlogs: [], ctlogs: [], certificateAuthorities: [], timestampAuthorities: [] };
  const trust = toTrustMaterial(noAuthorities, { [hint]: { rawBytes: spki } });
  const verifier = new Verifier(trust, { tlogThreshold: 0, ctlogThreshold: 0, tsaThreshold: 0 });
  verifier.verify(toSignedEntity(bundle));
  console.log('verified');
} catch (error) {
  console.log(`not verified: ${error.code || ''} ${error.message}`);
  process.exit(1);
}
