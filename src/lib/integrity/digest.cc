#include "integrity/digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <new>

#include "format/file_io.h"
#include "format/utf8.h"
#include "integrity/openssl_ptr.h"

namespace vt::integrity {
namespace {

constexpr size_t kReadBufferSize = 32768;

// Fetched once: an implicit fetch by name on every digest would take the
// provider store's lock each time.
const EVP_MD* sha256() {
  static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

}  // namespace

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(bytes.size() * 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    text[2 * i] = kDigits[byte >> 4];
    text[2 * i + 1] = kDigits[byte & 0x0f];
  }
  return text;
}

std::string digest_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const EVP_MD* md = sha256();
  if (md == nullptr || EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr) != 1) {
    // SHA-256 of the default provider fails only when memory runs out, which
    // the library leaves to std::bad_alloc everywhere else too.
    ERR_clear_error();
    throw std::bad_alloc();
  }
  return hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

Result<format::Artifact> hash_artifact(const std::string& path) {
  std::string shown = format::shown_path(path);
  auto file = format::InputFile::open(path);
  if (!file.ok()) return Error{ErrorKind::kInvalidInput, "could not read artifact " + shown + ": " + file.error().message};

  MdCtxPtr context(EVP_MD_CTX_new());
  const EVP_MD* md = sha256();
  auto library_failure = [&] {
    ERR_clear_error();
    return Error{ErrorKind::kInvalidInput, "could not hash artifact " + shown + ": SHA-256 is unavailable"};
  };
  if (!context || md == nullptr || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
    return library_failure();
  }

  // The bytes go from the read straight into the digest: no copies, so the
  // file streams at the speed of the CPU's SHA instructions.
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
  uint64_t count = 0;
  for (;;) {
    auto got = file.value().read_some(buffer.get(), kReadBufferSize);
    if (!got.ok()) return Error{ErrorKind::kInvalidInput, "could not hash artifact " + shown + ": " + got.error().message};
    if (got.value() == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.get(), got.value()) != 1) return library_failure();
    count += got.value();
  }

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return library_failure();
  return format::Artifact{
      shown, hex(std::string_view(reinterpret_cast<const char*>(digest), length)), count};
}

}  // namespace vt::integrity
