#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "format/records.h"
#include "result.h"

namespace vt::format {

// The largest receipt file we read: ten times a receipt of a million events
// (about 700 MB) would not fit, but anything a real receipt can be does, and
// an endless input (a device, a pipe) stops here instead of exhausting
// memory.
inline constexpr size_t kMaxReceiptBytes = size_t{2} << 30;

// Reads a receipt from a stored JSON file or from a page that embeds one.
// `path` is raw bytes as the user gave it. Messages:
//   "could not read <shown path>: <system error text>" (or ": stream did not
//   contain valid UTF-8"; "File too large (os error 27)" past
//   kMaxReceiptBytes), "HTML does not contain an embedded Vouchtrail",
//   "embedded receipt script is not closed", "invalid receipt JSON: <reader
//   message>".
Result<Receipt> load_receipt(const std::string& path);

// The text of a receipt file, read and checked as load_receipt reads it
// (same messages), for a caller that needs the exact bytes besides the
// receipt decode_receipt makes of them.
Result<std::string> read_receipt_text(const std::string& path);

// The receipt in a file's text (valid UTF-8): JSON, or a page when the
// first character after white space is "<"; load_receipt's messages after
// its read.
Result<Receipt> decode_receipt(std::string_view text);

// Stores the receipt as pretty JSON, replacing the file atomically.
// Message: "could not write <shown path>: <cause>".
Status write_receipt(const std::string& path, const Receipt& receipt);

// Stores a new receipt where nothing is yet, never replacing a file: "<shown
// path> already exists; refusing to overwrite" when something is there or
// appears meanwhile; otherwise write_receipt's message.
Status create_receipt_file(const std::string& path, const Receipt& receipt);

// The one way a stored receipt changes. Takes the receipt's lock (the
// writers of one receipt take turns), reads the file through the locked
// descriptor, applies `change`, and replaces the file; returns the receipt
// as stored. Nothing is written when `change` fails. A file that cannot be
// opened or locked fails as load_receipt does ("could not read ...").
Result<Receipt> update_receipt(const std::string& path, const std::function<Status(Receipt&)>& change);

// The receipt path's bytes followed by ".key": where new writes the key and
// where seal and prune look for it. Messages show it as shown_path does.
std::string default_key_path(const std::string& receipt_path);

}  // namespace vt::format
