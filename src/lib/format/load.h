#pragma once

#include <string>
#include <string_view>

#include "format/records.h"
#include "result.h"

namespace vt::format {

// Reads a receipt from a stored JSON file or from an HTML page that embeds
// one. `path` is raw bytes as the user gave it. Messages:
//   "could not read <shown path>: <system error text>"
//   "HTML does not contain an embedded Vouchtrail"
//   "embedded receipt script is not closed"
//   "invalid receipt JSON: <reader message>"
Result<Receipt> load_receipt(const std::string& path);

// The JSON text of a loaded file: the whole text, or for HTML (first non-
// white-space character "<") the embedded script with "<\/script" restored.
Result<std::string> extract_receipt_json(std::string_view text);

}  // namespace vt::format
