#include "integrity/dsse.h"

#include <utility>

#include "integrity/base64.h"
#include "integrity/digest.h"

namespace vt::integrity {
namespace {

// The DER of an Ed25519 SubjectPublicKeyInfo up to the key: SEQUENCE {
// SEQUENCE { OID 1.3.101.112 }, BIT STRING of 33 bytes, no unused bits }.
constexpr char kEd25519SpkiPrefix[] = "\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00";

}  // namespace

std::string pae_prefix(std::string_view payload_type, size_t payload_size) {
  std::string prefix = "DSSEv1 " + std::to_string(payload_type.size()) + " ";
  prefix += payload_type;
  prefix += " " + std::to_string(payload_size) + " ";
  return prefix;
}

Result<std::string> ed25519_key_hint(std::string_view public_key) {
  std::string der(kEd25519SpkiPrefix, sizeof kEd25519SpkiPrefix - 1);
  der += public_key;
  auto digest = sha256_bytes(der);
  if (!digest.ok()) return std::move(digest).error();
  return base64_encode(digest.value());
}

Result<format::DsseEnvelope> sign_envelope(std::string_view payload, std::string_view payload_type,
                                           const SigningKey& key, std::string keyid) {
  // Ed25519 signs in one pass over one buffer, so the PAE is put together
  // once, and let go of before the base64 text is made.
  Result<std::string> signature = [&] {
    std::string pae = pae_prefix(payload_type, payload.size());
    pae += payload;
    return key.sign(pae);
  }();
  if (!signature.ok()) return std::move(signature).error();
  format::DsseEnvelope envelope;
  envelope.payload = base64_encode(payload);
  envelope.payload_type = payload_type;
  envelope.signatures.push_back({std::move(keyid), base64_encode(signature.value())});
  return envelope;
}

bool envelope_signed_by(std::string_view public_key, std::string_view payload_type, std::string_view payload,
                        std::span<const std::string> signatures) {
  const std::string prefix = pae_prefix(payload_type, payload.size());
  for (const std::string& signature : signatures) {
    Ed25519Verifier verifier(public_key, signature);
    verifier.update(prefix);
    verifier.update(payload);
    if (verifier.finish()) return true;
  }
  return false;
}

}  // namespace vt::integrity
