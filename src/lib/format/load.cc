#include "format/load.h"

#include <cstdint>
#include <utility>

#include "format/file_io.h"
#include "format/json_reader.h"
#include "format/utf8.h"

namespace vt::format {
namespace {

constexpr std::string_view kScriptOpen = R"(<script id="vouchtrail" type="application/json">)";
constexpr std::string_view kScriptClose = "</script>";
constexpr std::string_view kEscapedClose = "<\\/script";
constexpr std::string_view kRestoredClose = "</script";

// Length of the Unicode white-space character at the front of `text`, or 0.
// Only the characters with the White_Space property count, so a byte order
// mark (U+FEFF) is not skipped.
size_t white_space_length(std::string_view text) {
  const auto byte = [&](size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0; };
  const uint8_t b0 = byte(0);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;  // U+0085, U+00A0
  const uint8_t b1 = byte(1);
  const uint8_t b2 = byte(2);
  if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
  if (b0 == 0xE2 && b1 == 0x80) {
    // U+2000..U+200A, U+2028, U+2029, U+202F
    if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) return 3;
  }
  if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  return 0;
}

bool looks_like_html(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t n = white_space_length(text.substr(i));
    if (n == 0) break;
    i += n;
  }
  return i < text.size() && text[i] == '<';
}

// The page writer escapes "</script" inside the JSON as "<\/script" so that
// the script element cannot end early; undo exactly that, left to right.
std::string restore_script_close(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  size_t from = 0;
  for (size_t at = json.find(kEscapedClose); at != std::string_view::npos; at = json.find(kEscapedClose, from)) {
    out.append(json.substr(from, at - from));
    out.append(kRestoredClose);
    from = at + kEscapedClose.size();
  }
  out.append(json.substr(from));
  return out;
}

}  // namespace

Result<std::string> extract_receipt_json(std::string_view text) {
  if (!looks_like_html(text)) return std::string(text);
  const size_t open = text.find(kScriptOpen);
  if (open == std::string_view::npos) return Error{ErrorKind::kInvalidInput, "HTML does not contain an embedded Vouchtrail"};
  const size_t begin = open + kScriptOpen.size();
  const size_t end = text.find(kScriptClose, begin);
  if (end == std::string_view::npos) return Error{ErrorKind::kInvalidInput, "embedded receipt script is not closed"};
  return restore_script_close(text.substr(begin, end - begin));
}

Result<Receipt> load_receipt(const std::string& path) {
  auto text = read_text_file(path);
  if (!text.ok()) return Error{ErrorKind::kInvalidInput, "could not read " + shown_path(path) + ": " + text.error().message};
  // Stored receipts are parsed in place; only a page needs its JSON cut out.
  std::string extracted;
  std::string_view json = text.value();
  if (looks_like_html(json)) {
    auto embedded = extract_receipt_json(json);
    if (!embedded.ok()) return embedded.error();
    extracted = std::move(embedded.value());
    json = extracted;
  }
  auto receipt = parse_receipt(json);
  if (!receipt.ok()) return Error{ErrorKind::kInvalidInput, "invalid receipt JSON: " + receipt.error().message};
  return receipt;
}

}  // namespace vt::format
