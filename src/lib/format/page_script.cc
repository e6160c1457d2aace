#include "format/page_script.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vt::format {
namespace {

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

// Whether `text` begins with the word script in any mix of ASCII cases.
bool starts_with_script_word(std::string_view text) {
  constexpr std::string_view kWord = "script";
  return text.size() >= kWord.size() && equals_ignoring_ascii_case(text.substr(0, kWord.size()), kWord);
}

// Undoes exactly what make_script_safe does to a lower-case tag, left to
// right; an escaped tag in other letter cases is left for the JSON reader,
// which decodes its "\/" as "/".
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

std::string make_script_safe(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  size_t copied = 0;
  for (size_t pos = json.find("</"); pos != std::string_view::npos; pos = json.find("</", pos + 2)) {
    if (!starts_with_script_word(json.substr(pos + 2))) continue;
    out.append(json.substr(copied, pos + 1 - copied));
    out.push_back('\\');
    copied = pos + 1;
  }
  out.append(json.substr(copied));
  return out;
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
  }
  return true;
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

Result<std::string> extract_embedded_json(std::string_view page) {
  EmbeddedJsonFinder finder;
  finder.look(page, page.size());
  auto span = finder.span();
  if (!span.ok()) return std::move(span).error();
  return restore_script_close(page.substr(span.value().begin, span.value().end - span.value().begin));
}

void EmbeddedJsonFinder::look(std::string_view page, size_t end) {
  const std::string_view seen = page.substr(0, end);
  // A marker may begin in this window and end in the next: the search goes
  // on where a marker could still begin.
  auto go_on = [&](std::string_view marker) {
    if (end >= marker.size()) next_ = std::max(next_, end - marker.size() + 1);
  };
  if (!open_) {
    const size_t at = seen.find(kScriptOpen, next_);
    if (at == std::string_view::npos) return go_on(kScriptOpen);
    open_ = at;
    next_ = at + kScriptOpen.size();
  }
  if (!close_) {
    const size_t at = seen.find(kScriptClose, next_);
    if (at == std::string_view::npos) return go_on(kScriptClose);
    close_ = at;
  }
}

Result<EmbeddedJsonFinder::Span> EmbeddedJsonFinder::span() const {
  if (!open_) return Error{ErrorKind::kInvalidInput, "HTML does not contain an embedded Vouchtrail"};
  if (!close_) return Error{ErrorKind::kInvalidInput, "embedded receipt script is not closed"};
  return Span{*open_ + kScriptOpen.size(), *close_};
}

size_t restored_bytes_before(std::string_view json, size_t position) {
  const std::string_view before = json.substr(0, position);
  const size_t newline = before.rfind('\n');
  const std::string_view line = newline == std::string_view::npos ? before : before.substr(newline + 1);
  size_t count = 0;
  for (size_t at = line.find(kEscapedClose); at != std::string_view::npos;
       at = line.find(kEscapedClose, at + kEscapedClose.size())) {
    ++count;
  }
  // Each one is a byte longer than what restoring makes of it.
  return count * (kEscapedClose.size() - kRestoredClose.size());
}

}  // namespace vt::format
