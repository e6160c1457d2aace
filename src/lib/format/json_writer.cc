#include "format/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

namespace vt::format {
namespace {

// For each byte, 0 if it is copied as it is, otherwise the letter after the
// backslash ('u' for the \u00xx form).
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}
constexpr std::array<char, 256> kEscape = make_escape_table();

// UTF-8 byte order is code point order, which is UTF-16 order except that
// characters U+E000..U+FFFF (lead bytes EE, EF) come after the surrogate
// pairs of characters above U+FFFF (lead bytes F0..F4). Moving EE and EF to
// the top of the byte order fixes that, and being a permutation of bytes it
// stays a total order even for text that is not valid UTF-8.
constexpr unsigned utf16_rank(unsigned char byte) {
  if (byte == 0xEE || byte == 0xEF) return byte + 0x12;
  if (byte >= 0xF0) return byte - 2;
  return byte;
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* run = p;
    while (p != end && kEscape[static_cast<unsigned char>(*p)] == 0) ++p;
    out.append(run, p - run);
    if (p == end) break;
    const char letter = kEscape[static_cast<unsigned char>(*p)];
    out.push_back('\\');
    out.push_back(letter);
    if (letter == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(*p);
      out.append("00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
    ++p;
  }
  out.push_back('"');
}

int compare_utf16(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  const auto diff = std::mismatch(a.begin(), a.begin() + common, b.begin());
  if (diff.first == a.begin() + common) {
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }
  const unsigned x = utf16_rank(static_cast<unsigned char>(*diff.first));
  const unsigned y = utf16_rank(static_cast<unsigned char>(*diff.second));
  return x < y ? -1 : 1;
}

void OrderedWriter::next_item() {
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  if (indent_) {
    out_.push_back('\n');
    out_.append(2 * has_items_.size(), ' ');
  }
}

void OrderedWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
  } else if (!has_items_.empty()) {
    next_item();
  }
}

void OrderedWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  has_items_.push_back(false);
}

void OrderedWriter::close(char bracket) {
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  if (had_items && indent_) {
    out_.push_back('\n');
    out_.append(2 * has_items_.size(), ' ');
  }
  out_.push_back(bracket);
}

void OrderedWriter::begin_object() { open('{'); }
void OrderedWriter::end_object() { close('}'); }
void OrderedWriter::begin_array() { open('['); }
void OrderedWriter::end_array() { close(']'); }

void OrderedWriter::key(std::string_view name) {
  next_item();
  append_escaped(out_, name);
  out_.append(indent_ ? ": " : ":");
  after_key_ = true;
}

void OrderedWriter::string(std::string_view text) {
  before_value();
  append_escaped(out_, text);
}

void OrderedWriter::null() {
  before_value();
  out_.append("null");
}

void OrderedWriter::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void OrderedWriter::unsigned_integer(uint64_t n) {
  before_value();
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, result.ptr);
}

void OrderedWriter::signed_integer(int64_t n) {
  before_value();
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, result.ptr);
}

void OrderedWriter::floating(double d) {
  before_value();
  append_pretty_double(out_, d);
}

Result<std::string> OrderedWriter::finish() {
  has_items_.clear();
  after_key_ = false;
  return std::exchange(out_, std::string());
}

std::unique_ptr<JsonWriter> make_writer(Encoding encoding) {
  switch (encoding) {
    case Encoding::kCompact: return std::make_unique<CompactWriter>();
    case Encoding::kPretty: return std::make_unique<PrettyWriter>();
    case Encoding::kSingleLine: break;
  }
  return std::make_unique<SingleLineWriter>();
}

Result<std::string> finish_writer(JsonWriter& writer) { return writer.finish(); }

}  // namespace vt::format
