#include "integrity/keys.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <array>
#include <utility>

#include "format/file_write.h"
#include "format/json_reader.h"
#include "format/record_json.h"
#include "format/utf8.h"
#include "integrity/base64.h"
#include "integrity/openssl_ptr.h"
#include "integrity/random.h"
#include "os/file_read.h"
#include "os/file_write.h"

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

namespace {

enum class KeyWrite { kReplace, kCreate };

Status store_key_file(const std::string& path, const format::KeyFile& key, KeyWrite how) {
  std::string text = format::encode_pretty(key);
  // Created owner-only, so the key is never readable by others, not even
  // for the moment between creation and the chmod below.
  Status written = how == KeyWrite::kCreate ? format::create_new_file(path, text, 0600)
                                            : format::write_atomic(path, text, {.mode = 0600});
  wipe(text);
  const std::string shown = format::shown_path(path);
  // create_new_file's refusal names the path already; only it carries kExists.
  if (!written.ok() && how == KeyWrite::kCreate && written.error().kind == ErrorKind::kExists) return written;
  if (!written.ok()) return with_context("could not write key " + shown, std::move(written).error());
  // The creation mode went through the umask; set the bits exactly.
  Status protected_ = os::set_permissions(path, 0600);
  if (!protected_.ok()) return with_context("could not protect key " + shown, std::move(protected_).error());
  return {};
}

}  // namespace

Status write_key_file(const std::string& path, const format::KeyFile& key) {
  return store_key_file(path, key, KeyWrite::kReplace);
}

Status create_key_file(const std::string& path, const format::KeyFile& key) {
  return store_key_file(path, key, KeyWrite::kCreate);
}

namespace {

Error invalid_key_file(const char* message) {
  return with_context("invalid key file", Error{ErrorKind::kInvalidInput, message});
}

// Never asks for a passphrase: an encrypted key fails to read instead of
// waiting on a terminal that a CI job does not have.
int no_passphrase(char*, int, int, void*) { return 0; }

// A PEM private key as other tools write it (PKCS#8, "BEGIN PRIVATE KEY"),
// turned into the key file record our own files hold, so that sealing
// checks and uses it the same way.
Result<format::KeyFile> key_file_from_pem(std::string_view text) {
  if (text.starts_with("-----BEGIN ENCRYPTED PRIVATE KEY-----")) {
    return invalid_key_file("encrypted keys are not supported");
  }
  BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!bio) return Error{ErrorKind::kInternal, "out of memory"};
  PkeyPtr pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, no_passphrase, nullptr));
  ERR_clear_error();
  if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519) {
    return invalid_key_file("not an Ed25519 private key");
  }
  std::array<uint8_t, kSeedSize> seed;
  std::array<uint8_t, 32> public_key;
  size_t seed_size = seed.size();
  size_t public_size = public_key.size();
  const bool read = EVP_PKEY_get_raw_private_key(pkey.get(), seed.data(), &seed_size) == 1 &&
                    EVP_PKEY_get_raw_public_key(pkey.get(), public_key.data(), &public_size) == 1 &&
                    seed_size == seed.size() && public_size == public_key.size();
  ERR_clear_error();
  if (!read) {
    OPENSSL_cleanse(seed.data(), seed.size());
    return invalid_key_file("not an Ed25519 private key");
  }
  format::KeyFile key{kAlgorithm, base64_encode(as_text(seed.data(), seed.size())),
                      base64_encode(as_text(public_key.data(), public_key.size()))};
  OPENSSL_cleanse(seed.data(), seed.size());
  return key;
}

}  // namespace

Result<format::KeyFile> read_key_file(const std::string& path) {
  auto bytes = os::read_file(path, kMaxKeyFileBytes);
  if (!bytes.ok()) return with_context("could not read key " + format::shown_path(path), std::move(bytes).error());
  auto text = format::require_utf8(std::move(bytes).value());
  if (!text.ok()) return with_context("could not read key " + format::shown_path(path), std::move(text).error());
  if (text.value().starts_with("-----BEGIN ")) {
    auto key = key_file_from_pem(text.value());
    wipe(text.value());
    return key;
  }
  auto key = format::parse_key_file(text.value());
  wipe(text.value());
  if (!key.ok()) return with_context("invalid key file", std::move(key).error());
  return key;
}

void wipe_private_key(format::KeyFile& key) { wipe(key.private_key); }

Result<SigningKey> signing_key_from_key_file(const format::KeyFile& key) {
  if (key.algorithm != kAlgorithm) return Error{ErrorKind::kUnsupported, "unsupported key algorithm"};
  auto decoded = base64_decode(key.private_key);
  if (!decoded.ok()) return Error{ErrorKind::kInvalidInput, "key contains invalid base64"};
  std::string* seed = &decoded.value();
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
