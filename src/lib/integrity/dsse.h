#pragma once

#include <span>
#include <string>
#include <string_view>

#include "format/attestation_json.h"
#include "integrity/ed25519.h"
#include "result.h"

namespace vt::integrity {

// DSSE v1 signing and checking. The signature covers the pre-authentication
// encoding (PAE) of the payload's type and raw bytes, never the base64
// text, so the payload can be re-encoded in transit without breaking it.

// The PAE up to the payload: "DSSEv1 " + LEN(type) + " " + type + " " +
// LEN(payload) + " ", lengths in bytes as ASCII decimal. The PAE is this
// followed by the payload bytes.
std::string pae_prefix(std::string_view payload_type, size_t payload_size);

// The hint Sigstore clients give for a plain public key: the base64 of the
// SHA-256 of the key's DER SubjectPublicKeyInfo. `public_key` is the 32
// raw bytes of an Ed25519 key. Fails only when SHA-256 does.
Result<std::string> ed25519_key_hint(std::string_view public_key);

// An envelope of `payload` with one signature by `key`, whose keyid is
// `keyid`. Fails only when signing does (OpenSSL, memory).
Result<format::DsseEnvelope> sign_envelope(std::string_view payload, std::string_view payload_type,
                                           const SigningKey& key, std::string keyid);

// Whether one of `signatures` (raw bytes, DSSE's rule: any one will do)
// is the Ed25519 signature by `public_key` (32 raw bytes) of the PAE.
// Checked as the payload goes by: a large payload is not copied.
bool envelope_signed_by(std::string_view public_key, std::string_view payload_type, std::string_view payload,
                        std::span<const std::string> signatures);

}  // namespace vt::integrity
