#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/records.h"
#include "integrity/openssl_ptr.h"
#include "result.h"

namespace vt::integrity {

// Two lowercase hex digits per byte, high nibble first.
std::string hex(std::string_view bytes);

// SHA-256 of `bytes`, the 32 raw bytes. Fails only when OpenSSL does
// (memory): "SHA-256 is unavailable".
Result<std::string> sha256_bytes(std::string_view bytes);

// sha256_bytes as 64 lowercase hex digits.
Result<std::string> digest_hex(std::string_view bytes);

// SHA-256 of bytes given in pieces.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view piece);
  // False once OpenSSL has failed (memory); finish_hex then fails.
  bool ok() const { return ok_; }
  // As digest_hex of all the pieces together, with its failure. Once.
  Result<std::string> finish_hex();

 private:
  MdCtxPtr context_;
  bool ok_ = false;
};

// Streams the file through one 32768-byte buffer. Messages:
//   "could not read artifact <shown>: <system error text>"  (open failed)
//   "could not hash artifact <shown>: <system error text>"  (read failed)
Result<format::Artifact> hash_artifact(const std::string& path);

// hash_artifact of each path, the results in the paths' order, several
// files at a time up to the number of processors. The failure of the first
// path that fails is the result, as if they were hashed one after the
// other; no path after it starts being read once it has failed.
Result<std::vector<format::Artifact>> hash_artifacts(const std::vector<std::string>& paths);

}  // namespace vt::integrity
