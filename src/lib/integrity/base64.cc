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
  // Written by index into a buffer of the final size: a payload of hundreds
  // of megabytes is encoded at memory speed.
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  size_t i = 0, o = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out[o++] = kAlphabet[n >> 18 & 63];
    out[o++] = kAlphabet[n >> 12 & 63];
    out[o++] = kAlphabet[n >> 6 & 63];
    out[o++] = kAlphabet[n & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t n = byte(i) << 16;
    if (rest == 2) n |= byte(i + 1) << 8;
    out[o++] = kAlphabet[n >> 18 & 63];
    out[o++] = kAlphabet[n >> 12 & 63];
    out[o++] = rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
    out[o++] = '=';
  }
  return out;
}

namespace {

// Decodes the data characters before any padding with one alphabet's table,
// four at a time into a buffer of the final size.
Result<std::string> decode_data(std::string_view data, const std::array<int, 256>& table) {
  std::string out;
  // One character alone carries less than a byte.
  if (data.size() % 4 == 1) return reject(out);
  // Sized once, so no reallocation leaves a stray copy behind.
  out.resize(data.size() / 4 * 3 + (data.size() % 4 == 0 ? 0 : data.size() % 4 - 1));
  auto sextet = [&](size_t k) { return table[static_cast<unsigned char>(data[k])]; };
  size_t i = 0, o = 0;
  for (; i + 4 <= data.size(); i += 4) {
    const int a = sextet(i), b = sextet(i + 1), c = sextet(i + 2), d = sextet(i + 3);
    // Any invalid character (also a third "=" or one in the middle) is negative.
    if ((a | b | c | d) < 0) return reject(out);
    const uint32_t n = static_cast<uint32_t>(a << 18 | b << 12 | c << 6 | d);
    out[o++] = static_cast<char>(n >> 16);
    out[o++] = static_cast<char>(n >> 8 & 0xFF);
    out[o++] = static_cast<char>(n & 0xFF);
  }
  const size_t rest = data.size() - i;
  if (rest == 0) return out;
  const int a = sextet(i), b = sextet(i + 1), c = rest == 3 ? sextet(i + 2) : 0;
  if ((a | b | c) < 0) return reject(out);
  // The bits left over after the last whole byte carry no data. A lenient
  // decoder would accept several texts for one value; we accept only the
  // canonical one, so they must be zero.
  const uint32_t n = static_cast<uint32_t>(a << 18 | b << 12 | c << 6);
  if ((rest == 2 ? n & 0xFFFF : n & 0xFF) != 0) return reject(out);
  out[o++] = static_cast<char>(n >> 16);
  if (rest == 3) out[o++] = static_cast<char>(n >> 8 & 0xFF);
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
  // Two single-character searches (memchr): find_first_of would look at
  // every byte once per character it looks for.
  const bool url_safe = data.find('-') != std::string_view::npos || data.find('_') != std::string_view::npos;
  return decode_data(data, url_safe ? kDecodeUrlSafe : kDecode);
}

}  // namespace vt::integrity
