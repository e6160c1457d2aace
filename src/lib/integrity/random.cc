#include "integrity/random.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

namespace vt::integrity {

Status fill_random(uint8_t* out, size_t size) {
  if (RAND_bytes(out, static_cast<int>(size)) != 1) {
    OPENSSL_cleanse(out, size);
    ERR_clear_error();
    return Error{ErrorKind::kInternal, "operating system random source failed"};
  }
  return {};
}

}  // namespace vt::integrity
