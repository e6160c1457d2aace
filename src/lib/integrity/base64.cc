#include "integrity/base64.h"

#include <openssl/crypto.h>

#include <array>
#include <cstdint>

namespace vt::integrity {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int kInvalid = -1;

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  for (int& entry : table) entry = kInvalid;
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr std::array<int, 256> kDecode = make_decode_table();

// The URL-safe alphabet differs in its last two characters only.
constexpr std::array<int, 256> make_url_safe_table() {
  std::array<int, 256> table = make_decode_table();
  table['+'] = kInvalid;
  table['/'] = kInvalid;
  table['-'] = 62;
  table['_'] = 63;
  return table;
}

constexpr std::array<int, 256> kDecodeUrlSafe = make_url_safe_table();

// Decoded text may be a private key; a rejected one is wiped, not just freed.
Error reject(std::string& partial) {
  OPENSSL_cleanse(partial.data(), partial.size());
  return Error{ErrorKind::kInvalidInput, "invalid base64"};
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                 static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

// Decodes the data characters before any padding with one alphabet's table.
Result<std::string> decode_data(std::string_view data, const std::array<int, 256>& table) {
  std::string out;
  // One character alone carries less than a byte.
  if (data.size() % 4 == 1) return reject(out);
  // Reserved once, so no reallocation leaves a stray copy behind.
  out.reserve(data.size() / 4 * 3 + 2);
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : data) {
    int value = table[static_cast<unsigned char>(c)];
    if (value == kInvalid) return reject(out);  // also a third "=" or one in the middle
    buffer = (buffer << 6 | static_cast<uint32_t>(value)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(buffer >> bits & 0xFF);
    }
  }
  // The bits left over after the last whole byte carry no data. A lenient
  // decoder would accept several texts for one value; we accept only the
  // canonical one, so they must be zero.
  if ((buffer & ((1u << bits) - 1)) != 0) return reject(out);
  return out;
}

// The number of "=" ending the text, up to two.
size_t padding_of(std::string_view text) {
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  return padding;
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return Error{ErrorKind::kInvalidInput, "invalid base64"};
  // Up to two "=" may end the text; everything before them is data.
  return decode_data(text.substr(0, text.size() - padding_of(text)), kDecode);
}

Result<std::string> base64_decode_any(std::string_view text) {
  const size_t padding = padding_of(text);
  if (padding > 0 && text.size() % 4 != 0) return Error{ErrorKind::kInvalidInput, "invalid base64"};
  const std::string_view data = text.substr(0, text.size() - padding);
  const bool url_safe = data.find_first_of("-_") != std::string_view::npos;
  return decode_data(data, url_safe ? kDecodeUrlSafe : kDecode);
}

}  // namespace vt::integrity
