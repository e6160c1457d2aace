#pragma once

#include <string>
#include <vector>

#include "format/attestation_json.h"
#include "format/records.h"
#include "result.h"

namespace vt::integrity {

// A sealed receipt exported for tools that read in-toto attestations: the
// receipt's in-toto statement (format/statement.h) in a DSSE envelope,
// signed with the key that sealed the receipt, and the hint that names
// that key (base64 of the SHA-256 of its DER SubjectPublicKeyInfo), which
// is the envelope's keyid and a bundle's publicKey.hint.
struct Attestation {
  format::DsseEnvelope envelope;
  std::string key_hint;
  // RFC 3161 TimeStampResps (DER) over the envelope's signature; only the
  // bundle carries them.
  std::vector<std::string> timestamps{};
};

// The raw bytes of the envelope's one signature: what a timestamp of the
// attestation covers.
std::string signature_bytes(const Attestation& attestation);

// The attestation of a receipt that `key` has just sealed (the seal
// command), so it is neither read nor verified again. Fails only as the
// key's checks (signing_key_from_key_file) or signing do.
Result<Attestation> attest_sealed_receipt(const format::Receipt& receipt, const format::KeyFile& key);

// The attestation of the receipt stored at `receipt_path` (JSON or page),
// sealed earlier, with the key file at `key_path`. The receipt is read
// once and gone through as a stream, so that memory stays within a few
// times its size. Refuses, in this order: the receipt's reading errors
// (load_receipt's messages), "receipt is not sealed; seal it first",
// "receipt is not valid: " + the verification message, the key file's
// errors (read_key_file's and signing_key_from_key_file's), and "key does
// not match the receipt's public key".
Result<Attestation> attest_receipt_file(const std::string& receipt_path, const std::string& key_path);

// The envelope file: one line of JSON and a newline, so that envelopes can
// be concatenated into JSON Lines (a `.intoto.jsonl` file).
std::string envelope_file_text(const Attestation& attestation);

// The Sigstore bundle (v0.3) file: one JSON document and a newline, with
// the attestation's timestamps as its timestampVerificationData.
std::string bundle_file_text(const Attestation& attestation);

}  // namespace vt::integrity
