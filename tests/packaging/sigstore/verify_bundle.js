// Verifies a Sigstore bundle offline with a Sigstore client library, as a
// consumer of vouchtrail's attestations would: the signer's Ed25519 public
// key is trusted as given (found by the bundle's key hint), and no
// transparency-log entry is required. Without a timestamp authority no
// timestamp is required either; with one (a PEM file holding its chain,
// the timestamping certificate first and the root last) the bundle must
// carry an RFC 3161 timestamp from it over the signature.
// Usage: node verify_bundle.js BUNDLE_FILE BASE64_PUBLIC_KEY [TSA_CHAIN_PEM]
// Prints "verified" and exits 0, or prints the library's error and exits 1.
'use strict';
const fs = require('fs');
const { bundleFromJSON } = require('@sigstore/bundle');
const { Verifier, toSignedEntity, toTrustMaterial } = require('@sigstore/verify');

// The DER of each certificate of a PEM text, in its order.
function pemCertificates(text) {
  const blocks = text.match(/-----BEGIN CERTIFICATE-----[^-]+-----END CERTIFICATE-----/g) || [];
  return blocks.map((block) => ({ rawBytes: Buffer.from(block.replace(/-----[A-Z ]+-----|\s/g, ''), 'base64') }));
}

const [bundlePath, publicKey, tsaChainPath] = process.argv.slice(2);
try {
  const bundle = bundleFromJSON(JSON.parse(fs.readFileSync(bundlePath, 'utf8')));
  // The DER SubjectPublicKeyInfo of an Ed25519 key: a fixed header, then the key.
  const spki = Buffer.concat([Buffer.from('302a300506032b6570032100', 'hex'), Buffer.from(publicKey, 'base64')]);
  const hint = bundle.verificationMaterial.content.publicKey.hint;
  const authorities = tsaChainPath
    ? [{ certChain: { certificates: pemCertificates(fs.readFileSync(tsaChainPath, 'utf8')) } }]
    : [];
  const root = { tlogs: [], ctlogs: [], certificateAuthorities: [], timestampAuthorities: authorities };
  const trust = toTrustMaterial(root, { [hint]: { rawBytes: spki } });
  const verifier = new Verifier(trust, { tlogThreshold: 0, ctlogThreshold: 0, tsaThreshold: authorities.length });
  verifier.verify(toSignedEntity(bundle));
  console.log('verified');
} catch (error) {
  console.log(`not verified: ${error.code || ''} ${error.message}`);
  process.exit(1);
}
