// The keygen command: a key file made as new makes one, for teams that seal
// every receipt with one key kept in their secrets and pin its public half.

#include "keygen.h"

#include <ostream>
#include <utility>

#include "integrity/keys.h"

namespace vt::cli {

CommandOutcome run_keygen(const KeygenArgs& args, std::ostream& out) {
  auto key = integrity::generate_key_file();
  if (!key.ok()) return std::move(key).error();
  // Never replaces a file: an existing key may be the only one that can
  // seal what is still open.
  Status written = integrity::create_key_file(args.out, key.value());
  integrity::wipe_private_key(key.value());
  if (!written.ok()) return std::move(written).error();
  out << "Public key: " + key.value().public_key + "\n";
  return 0;
}

}  // namespace vt::cli
