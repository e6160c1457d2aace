#pragma once

#include <cstddef>
#include <string>

#include "format/records.h"
#include "integrity/ed25519.h"
#include "result.h"

namespace vt::integrity {

// 32 random bytes as seed; base64 of seed and derived public key. Fails only
// when the random source (or OpenSSL) does; nothing is written either way.
Result<format::KeyFile> generate_key_file();

// Writes the key file atomically, created 0600, then sets the bits to 0600
// exactly. Messages: "could not write key <shown>: <cause>", "could not
// protect key <shown>: <cause>".
Status write_key_file(const std::string& path, const format::KeyFile& key);

// As write_key_file, for a key that must not replace anything: "<shown>
// already exists; refusing to overwrite" when something is at the path or
// appears there meanwhile.
Status create_key_file(const std::string& path, const format::KeyFile& key);

// A key file is under 200 bytes; anything much larger is not one, and an
// endless input must not be read to its end.
inline constexpr size_t kMaxKeyFileBytes = size_t{1} << 20;

// Reads a key file (at most kMaxKeyFileBytes): our own JSON document, or a
// PEM key as other tools write it (text beginning "-----BEGIN "; an
// unencrypted PKCS#8 Ed25519 private key), returned in our record's form.
// Messages: "could not read key <shown>: <cause>" (the system error text,
// or "stream did not contain valid UTF-8"); "invalid key file: <reader
// message>" (kInvalidInput) for text that is not a key document, and for
// PEM "invalid key file: encrypted keys are not supported" or "invalid key
// file: not an Ed25519 private key". All keep the bare cause in
// Error::cause.
Result<format::KeyFile> read_key_file(const std::string& path);

// Overwrites the private key text of a KeyFile the caller holds (from
// generate_key_file or read_key_file) and empties it; call it once the key
// has been written or used, so the seed does not linger in freed memory.
void wipe_private_key(format::KeyFile& key);

// Checks in order: "unsupported key algorithm", "key contains invalid
// base64", "Ed25519 private key must be 32 bytes", "key file public/private
// key mismatch".
Result<SigningKey> signing_key_from_key_file(const format::KeyFile& key);

}  // namespace vt::integrity
