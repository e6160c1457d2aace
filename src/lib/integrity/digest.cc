#include "integrity/digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "format/utf8.h"
#include "integrity/openssl_ptr.h"
#include "os/file_read.h"
#include "os/parallel.h"

namespace vt::integrity {
namespace {

constexpr size_t kReadBufferSize = 32768;

// Fetched once: an implicit fetch by name on every digest would take the
// provider store's lock each time.
const EVP_MD* sha256() {
  static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

Error unavailable() {
  ERR_clear_error();
  return Error{ErrorKind::kInternal, "SHA-256 is unavailable"};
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

Result<std::string> sha256_bytes(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const EVP_MD* md = sha256();
  if (md == nullptr || EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr) != 1) {
    return unavailable();
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

Result<std::string> digest_hex(std::string_view bytes) {
  auto digest = sha256_bytes(bytes);
  if (!digest.ok()) return std::move(digest).error();
  return hex(digest.value());
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  ok_ = context_ && sha256() != nullptr && EVP_DigestInit_ex(context_.get(), sha256(), nullptr) == 1;
}

void Sha256::update(std::string_view piece) {
  if (ok_ && !piece.empty()) ok_ = EVP_DigestUpdate(context_.get(), piece.data(), piece.size()) == 1;
}

Result<std::string> Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool done = ok_ && EVP_DigestFinal_ex(context_.get(), digest, &length) == 1;
  ok_ = false;
  if (!done) return unavailable();
  return hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

Result<format::Artifact> hash_artifact(const std::string& path) {
  std::string shown = format::shown_path(path);
  auto file = os::InputFile::open(path);
  if (!file.ok()) return with_context("could not read artifact " + shown, std::move(file).error());

  Sha256 digest;
  auto library_failure = [&] { return with_context("could not hash artifact " + shown, unavailable()); };
  if (!digest.ok()) return library_failure();

  // The bytes go from the read straight into the digest: no copies, so the
  // file streams at the speed of the CPU's SHA instructions.
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
  uint64_t count = 0;
  for (;;) {
    auto got = file.value().read_some(buffer.get(), kReadBufferSize);
    if (!got.ok()) return with_context("could not hash artifact " + shown, std::move(got).error());
    if (got.value() == 0) break;
    digest.update(std::string_view(buffer.get(), got.value()));
    if (!digest.ok()) return library_failure();
    count += got.value();
  }

  auto text = digest.finish_hex();
  if (!text.ok()) return library_failure();
  return format::Artifact{shown, std::move(text).value(), count};
}

Result<std::vector<format::Artifact>> hash_artifacts(const std::vector<std::string>& paths) {
  // Hashing is bound by the CPU once the files are cached, so every core
  // takes a file; a single file gets no thread of its own.
  return os::map_in_order<format::Artifact>(paths.size(), os::processor_count(),
                                            [&](size_t index) { return hash_artifact(paths[index]); });
}

}  // namespace vt::integrity
