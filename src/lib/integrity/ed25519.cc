// Ed25519 through OpenSSL's one-shot EVP interface. OpenSSL's error queue is cleared after every failure so that a later,
// unrelated call does not find stale entries.

#include "integrity/ed25519.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <optional>

#include "integrity/ed25519_group.h"
#include "integrity/ed25519_point.h"
#include "integrity/openssl_ptr.h"

namespace vt::integrity {
namespace {

constexpr size_t kKeySize = 32;
// R fills the first 32 bytes and S the last 32.
constexpr size_t kSignatureSize = 64;

// The group order L = 2^252 + 27742317777372353535851937790883648493,
// little-endian like the S half of a signature.
constexpr std::array<uint8_t, 32> kGroupOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
    0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

const unsigned char* bytes_of(std::string_view text) {
  // An empty message is legal; hand OpenSSL a valid pointer all the same.
  static const unsigned char kEmpty = 0;
  return text.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(text.data());
}

// S must be below L, or one signature would have several encodings.
bool scalar_below_group_order(std::string_view s) {
  // Little-endian, so the comparison starts at the most significant byte, index 31, and the first
  // difference decides. An S with top byte 0x0f is below L's 0x10 at once, and one with 0x11 is
  // refused; with 0x10 the next lower byte is compared.
  for (size_t k = kGroupOrder.size(); k-- > 0;) {
    auto byte = static_cast<uint8_t>(s[k]);
    if (byte != kGroupOrder[k]) return byte < kGroupOrder[k];
  }
  return false;  // equal to L
}

// `seed` must point to kKeySize readable bytes. The result is null when OpenSSL fails, which each
// caller checks.
PkeyPtr private_key_from_seed(const uint8_t* seed) {
  return PkeyPtr(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, kKeySize));
}

Error openssl_error(const char* message) {
  ERR_clear_error();
  return Error{ErrorKind::kInternal, message};
}

}  // namespace

// An array has no buffer to hand over, so a move copies the bytes and then wipes the source,
// leaving the seed in one place.
SigningKey::SigningKey(SigningKey&& other) noexcept : seed_(other.seed_) {
  OPENSSL_cleanse(other.seed_.data(), other.seed_.size());
}

// OPENSSL_cleanse is used because the compiler may drop a plain memset of memory that is about to
// go out of use.
SigningKey::~SigningKey() { OPENSSL_cleanse(seed_.data(), seed_.size()); }

Result<std::string> SigningKey::sign(std::string_view message) const {
  PkeyPtr key = private_key_from_seed(seed_.data());
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!key || !ctx) return openssl_error("could not sign with the Ed25519 key");
  // Pure Ed25519 takes no digest and signs the whole message in one call.
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return openssl_error("could not sign with the Ed25519 key");
  }
  std::string signature(kSignatureSize, '\0');
  // Goes in as the buffer's capacity and comes out as the number of bytes written, hence the check
  // against kSignatureSize afterwards.
  size_t length = signature.size();
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     bytes_of(message), message.size()) != 1 ||
      length != kSignatureSize) {
    return openssl_error("could not sign with the Ed25519 key");
  }
  return signature;
}

Result<std::string> ed25519_public_from_seed(std::string_view seed) {
  // The length is checked first because the helper reads 32 bytes without knowing the size. A
  // wrong length is the caller's error (kInvalidInput), while OpenSSL failures below are
  // kInternal.
  if (seed.size() != kKeySize) return Error{ErrorKind::kInvalidInput, "could not derive the Ed25519 public key"};
  PkeyPtr key = private_key_from_seed(bytes_of(seed));
  if (!key) return openssl_error("could not derive the Ed25519 public key");
  std::string public_key(kKeySize, '\0');
  size_t length = public_key.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(public_key.data()),
                                  &length) != 1 ||
      length != kKeySize) {
    return openssl_error("could not derive the Ed25519 public key");
  }
  return public_key;
}

bool ed25519_verify(std::string_view public_key, std::string_view message,
                    std::string_view signature) {
  // Must come first: the substr below and the raw key read rely on these sizes.
  if (public_key.size() != kKeySize || signature.size() != kSignatureSize) return false;
  if (!scalar_below_group_order(signature.substr(32))) return false;
  if (!is_valid_ed25519_point(public_key)) return false;
  PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_of(public_key),
                                          kKeySize));
  MdCtxPtr ctx(EVP_MD_CTX_new());
  // The chain stops at the first failure, so a null key or context is never used. A library
  // failure gives the same false as a signature that does not match.
  bool verified = key && ctx &&
                  EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                  EVP_DigestVerify(ctx.get(), bytes_of(signature), signature.size(),
                                   bytes_of(message), message.size()) == 1;
  // A mismatch leaves an entry in the error queue, like a real failure does.
  ERR_clear_error();
  return verified;
}

// Wrong sizes or a failed digest setup are not reported here: ok_ stays false, later pieces are
// ignored and finish() returns false. The size tests come before substr(32), which would throw on
// a signature shorter than that.
Ed25519Verifier::Ed25519Verifier(std::string_view public_key, std::string_view signature, size_t hold_up_to)
    : public_key_(public_key), signature_(signature), hold_up_to_(hold_up_to), sha512_(EVP_MD_CTX_new()) {
  ok_ = public_key_.size() == kKeySize && signature_.size() == kSignatureSize &&
        scalar_below_group_order(signature_.substr(32)) && sha512_ &&
        EVP_DigestInit_ex(sha512_.get(), EVP_sha512(), nullptr) == 1;
  if (hold_up_to_ == 0) stream();
}

void Ed25519Verifier::update(std::string_view piece) {
  if (!ok_) return;
  // A total of exactly hold_up_to_ is still held. With a limit of 10 and 8 bytes held, a piece of
  // 2 is kept, but one of 3 starts streaming: the 8 held bytes are hashed first, then the 3.
  if (!streaming_ && held_.size() + piece.size() <= hold_up_to_) {
    held_.append(piece);
    return;
  }
  if (!streaming_) stream();
  hash(piece);
}

// Runs at most once per object, as hashing R and A a second time would change the challenge. Any
// held bytes precede the piece that caused the switch, so the message keeps its order.
void Ed25519Verifier::stream() {
  streaming_ = true;
  // The challenge hash covers R, then A, then the message.
  hash(std::string_view(signature_).substr(0, 32));
  hash(public_key_);
  hash(held_);
  // Swapping with a temporary frees the held buffer at once; clear() would keep its capacity.
  std::string().swap(held_);
}

// A failure sticks: once ok_ is false, nothing more is hashed and finish() cannot succeed.
void Ed25519Verifier::hash(std::string_view piece) {
  if (ok_ && !piece.empty()) ok_ = EVP_DigestUpdate(sha512_.get(), piece.data(), piece.size()) == 1;
}

bool Ed25519Verifier::finish() {
  // The whole message fitted within the limit, so the one-shot check decides and the digest
  // context goes unused. Clearing ok_ first makes a second call return false.
  if (ok_ && !streaming_) {
    ok_ = false;
    return ed25519_verify(public_key_, held_, signature_);
  }
  std::array<uint8_t, 64> challenge{};
  unsigned int length = 0;
  // SHA-512 yields 64 bytes, which fills the challenge exactly.
  bool verified = ok_ && EVP_DigestFinal_ex(sha512_.get(), challenge.data(), &length) == 1 &&
                  length == challenge.size();
  ok_ = false;
  Ed25519Group::Bytes32 r{}, s{}, a{};
  for (size_t k = 0; verified && k < 32; ++k) {
    r[k] = static_cast<uint8_t>(signature_[k]);
    s[k] = static_cast<uint8_t>(signature_[32 + k]);
    a[k] = static_cast<uint8_t>(public_key_[k]);
  }
  // Reached only with a complete challenge and an S already found to be below L by the
  // constructor. A public key that does not decode gives no point, and the result is false. The
  // challenge is passed on as all 64 bytes, without being reduced here.
  if (verified) {
    Ed25519Group group;
    std::optional<Ed25519Group::Point> point = group.decode(a);
    verified = point && group.equation_holds(r, s, challenge.data(), challenge.size(), *point);
  }
  ERR_clear_error();
  return verified;
}

}  // namespace vt::integrity
