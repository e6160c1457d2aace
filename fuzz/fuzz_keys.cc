// Base64 texts, key files and Ed25519 public keys from outside.
// Properties: base64 that decodes encodes back to the very same text, and
// any bytes encode to base64 that decodes back to them; a key file that
// yields a signing key has a public key that is a valid point and
// signs what that key verifies; the public key derived from any 32-byte
// seed is a valid point and not of small order; a usable public key is a
// valid point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/json_reader.h"
#include "format/utf8.h"
#include "integrity/base64.h"
#include "integrity/ed25519.h"
#include "integrity/ed25519_point.h"
#include "integrity/keys.h"
#include "property.h"

using vt::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  auto decoded = vt::integrity::base64_decode(bytes);
  if (decoded.ok()) {
    require(vt::integrity::base64_encode(decoded.value()) == bytes, "base64 decode then encode gives the input");
  }
  auto round = vt::integrity::base64_decode(vt::integrity::base64_encode(bytes));
  require(round.ok() && round.value() == bytes, "base64 encode then decode gives the input");

  if (bytes.size() >= 32) {
    const std::string_view first = bytes.substr(0, 32);
    (void)vt::integrity::is_valid_ed25519_point(first);
    auto derived = vt::integrity::ed25519_public_from_seed(first);
    require(derived.ok(), "a public key derives from any seed");
    require(vt::integrity::is_valid_ed25519_public_key(derived.value()),
            "a derived public key is a valid point, not of small order");
  }
  require(!vt::integrity::is_valid_ed25519_public_key(bytes) || vt::integrity::is_valid_ed25519_point(bytes),
          "a usable public key is a valid point");

  // Key files are read as text.
  if (!vt::format::is_valid_utf8(bytes)) return 0;
  auto key_file = vt::format::parse_key_file(bytes);
  if (!key_file.ok()) return 0;
  auto signing = vt::integrity::signing_key_from_key_file(key_file.value());
  if (signing.ok()) {
    auto public_key = vt::integrity::base64_decode(key_file.value().public_key);
    require(public_key.ok() && vt::integrity::is_valid_ed25519_public_key(public_key.value()),
            "a usable key file's public key is a valid point");
    auto signature = signing.value().sign(bytes);
    require(signature.ok(), "a usable key signs");
    require(vt::integrity::ed25519_verify(public_key.value(), bytes, signature.value()),
            "a usable key's signature verifies with its public key");
  }
  vt::integrity::wipe_private_key(key_file.value());
  return 0;
}
