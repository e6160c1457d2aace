#include "integrity/keys.h"

#include <openssl/crypto.h>

#include <filesystem>
#include <system_error>

#include "format/file_io.h"
#include "format/json_reader.h"
#include "format/record_json.h"
#include "format/utf8.h"
#include "integrity/base64.h"

namespace vt::integrity {
namespace {

constexpr size_t kSeedSize = 32;
constexpr const char* kAlgorithm = "Ed25519";

// Wipes a string that held private key material before it is released.
void wipe(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

std::string_view as_text(const uint8_t* bytes, size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

Status set_owner_only(const std::string& path) {
  std::error_code ec;
  do {
    ec.clear();
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
  } while (ec == std::errc::interrupted);
  if (ec) return Error{ErrorKind::kIo, format::system_error_text(ec.value())};
  return {};
}

}  // namespace

Result<format::KeyFile> generate_key_file() {
  std::array<uint8_t, kSeedSize> seed;
  Status drawn = fill_random(seed.data(), seed.size());
  if (!drawn.ok()) return drawn.error();
  auto public_key = ed25519_public_from_seed(as_text(seed.data(), seed.size()));
  if (!public_key.ok()) {
    OPENSSL_cleanse(seed.data(), seed.size());
    return public_key.error();
  }
  format::KeyFile key{kAlgorithm, base64_encode(as_text(seed.data(), seed.size())),
                      base64_encode(public_key.value())};
  OPENSSL_cleanse(seed.data(), seed.size());
  return key;
}

Status write_key_file(const std::string& path, const format::KeyFile& key) {
  std::string text = format::encode_pretty(key);
  // Created owner-only, so the key is never readable by others, not even
  // for the moment between creation and the chmod below.
  Status written = format::write_atomic(path, text, 0600);
  wipe(text);
  if (!written.ok()) {
    return Error{ErrorKind::kInvalidInput, "could not write key " + format::shown_path(path) + ": " +
                 written.error().message};
  }
  // The creation mode went through the umask; set the bits exactly.
  Status protected_ = set_owner_only(path);
  if (!protected_.ok()) {
    return Error{ErrorKind::kInvalidInput, "could not protect key " + format::shown_path(path) + ": " +
                 protected_.error().message};
  }
  return {};
}

KeyReadResult read_key_file(const std::string& path) {
  auto text = format::read_text_file(path);
  if (!text.ok()) {
    return {std::nullopt, {KeyReadErrorKind::kRead, text.error().message}};
  }
  auto key = format::parse_key_file(text.value());
  wipe(text.value());
  if (!key.ok()) return {std::nullopt, {KeyReadErrorKind::kFormat, key.error().message}};
  return {std::move(key).value(), {KeyReadErrorKind::kRead, ""}};
}

void wipe_private_key(format::KeyFile& key) { wipe(key.private_key); }

Result<SigningKey> signing_key_from_key_file(const format::KeyFile& key) {
  if (key.algorithm != kAlgorithm) return Error{ErrorKind::kInvalidInput, "unsupported key algorithm"};
  std::optional<std::string> seed = base64_decode(key.private_key);
  if (!seed) return Error{ErrorKind::kInvalidInput, "key contains invalid base64"};
  if (seed->size() != kSeedSize) {
    wipe(*seed);
    return Error{ErrorKind::kInvalidInput, "Ed25519 private key must be 32 bytes"};
  }
  auto public_key = ed25519_public_from_seed(*seed);
  if (!public_key.ok()) {
    wipe(*seed);
    return public_key.error();
  }
  // Byte comparison of the text, not of the decoded key: the proof copies
  // this text, so it must be the canonical encoding of the signing key.
  if (base64_encode(public_key.value()) != key.public_key) {
    wipe(*seed);
    return Error{ErrorKind::kInvalidInput, "key file public/private key mismatch"};
  }
  std::array<uint8_t, kSeedSize> bytes;
  for (size_t k = 0; k < kSeedSize; ++k) bytes[k] = static_cast<uint8_t>((*seed)[k]);
  wipe(*seed);
  SigningKey signing_key(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return signing_key;
}

}  // namespace vt::integrity
