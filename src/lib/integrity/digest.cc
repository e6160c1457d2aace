#include "integrity/digest.h"

// The SHA256_* calls are deprecated in OpenSSL 3 in favour of fetching the
// digest from a provider, but that fetch activates the provider store, reads
// the system configuration and fills the algorithm name map: about half of
// the instructions of a whole `record` on a small receipt. These calls run
// the same assembly (CPU SHA extensions included) with none of that.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstdint>
#include <memory>

#include "format/file_io.h"
#include "format/utf8.h"

namespace vt::integrity {
namespace {

constexpr size_t kReadBufferSize = 32768;

std::string hex_of(const unsigned char (&digest)[SHA256_DIGEST_LENGTH]) {
  return hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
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
  // These cannot fail: they only update the context in memory.
  SHA256_CTX context;
  SHA256_Init(&context);
  SHA256_Update(&context, bytes.data(), bytes.size());
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_Final(digest, &context);
  return hex_of(digest);
}

Result<format::Artifact> hash_artifact(const std::string& path) {
  std::string shown = format::shown_path(path);
  auto file = format::InputFile::open(path);
  if (!file.ok()) return Error{"could not read artifact " + shown + ": " + file.error().message};

  // The bytes go from the read straight into the digest: no copies, so the
  // file streams at the speed of the CPU's SHA instructions.
  SHA256_CTX context;
  SHA256_Init(&context);
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
  uint64_t count = 0;
  for (;;) {
    auto got = file.value().read_some(buffer.get(), kReadBufferSize);
    if (!got.ok()) return Error{"could not hash artifact " + shown + ": " + got.error().message};
    if (got.value() == 0) break;
    SHA256_Update(&context, buffer.get(), got.value());
    count += got.value();
  }

  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_Final(digest, &context);
  return format::Artifact{shown, hex_of(digest), count};
}

}  // namespace vt::integrity
