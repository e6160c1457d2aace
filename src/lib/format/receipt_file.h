#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "format/records.h"
#include "result.h"

namespace vt::format {

// Reads a receipt from a stored JSON file or from a page that embeds one.
// `path` is raw bytes as the user gave it. Messages:
//   "could not read <shown path>: <system error text>" (or ": stream did not
//   contain valid UTF-8"), "HTML does not contain an embedded Vouchtrail",
//   "embedded receipt script is not closed", "invalid receipt JSON: <reader
//   message>".
Result<Receipt> load_receipt(const std::string& path);

// The receipt in a file's text (valid UTF-8): JSON, or a page when the
// first character after white space is "<"; load_receipt's messages after
// its read.
Result<Receipt> decode_receipt(std::string_view text);

// Stores the receipt as pretty JSON, replacing the file atomically.
// Message: "could not write <shown path>: <cause>".
Status write_receipt(const std::string& path, const Receipt& receipt);

// The one way a stored receipt changes. Takes the receipt's lock (the
// writers of one receipt take turns), reads the file through the locked
// descriptor, applies `change`, and replaces the file; returns the receipt
// as stored. Nothing is written when `change` fails. A file that cannot be
// opened or locked fails as load_receipt does ("could not read ...").
Result<Receipt> update_receipt(const std::string& path, const std::function<Status(Receipt&)>& change);

// The shown receipt path followed by ".key": where new writes the key and
// where seal and prune look for it.
std::string default_key_path(const std::string& receipt_path);

}  // namespace vt::format
