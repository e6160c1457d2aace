#include "integrity/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vt::integrity {
namespace {

struct Vector {
  std::string bytes;
  std::string text;
};

// RFC 4648 section 10, plus bytes that reach the two last alphabet letters.
const Vector kVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xfb\xff\xbf", 3), "+/+/"},
    {std::string("\x00\x00", 2), "AAA="},
};

TEST(Base64Test, EncodesAndDecodesPublishedVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.text);
    EXPECT_EQ(base64_encode(v.bytes), v.text);
    EXPECT_EQ(base64_decode(v.text).value(), v.bytes);
  }
}

TEST(Base64Test, RoundTripsEveryByteValue) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  for (size_t size : {bytes.size(), bytes.size() - 1, bytes.size() - 2}) {
    std::string part = bytes.substr(0, size);
    EXPECT_EQ(base64_decode(base64_encode(part)).value(), part);
  }
}

TEST(Base64Test, RejectsAnythingButTheCanonicalText) {
  using namespace std::string_view_literals;
  const std::string_view kRejected[] = {
      "Zg",         // padding removed
      "Zg=",        // padding cut short
      "Zm8",        // padding removed
      "Zg===",      // too much padding
      "====",       // padding only
      "Z===",       // three padding characters
      "Zg==Zg==",   // padding in the middle
      "Zm=v",       // "=" inside a group
      "Zm9v-_==",   // URL-safe alphabet
      "Zm9v\xc3\xa9", // non-ASCII
      "Zh==",       // unused bits of the last character not zero
      "Zm9=",       // same, one padding character
      "Zm9v\n",     // line break
      " Zm9v",      // leading space
      "Zm 9v",      // inner space
      "Zm9v ",      // trailing space
      "Zm\0v"sv,    // NUL byte
  };
  for (std::string_view text : kRejected) {
    SCOPED_TRACE(std::string(text));
    EXPECT_FALSE(base64_decode(text).ok());
  }
}

// Envelopes from other signers may use the URL-safe alphabet and leave
// the padding out; both are still base64 of the same bytes.
TEST(Base64Test, DecodesWhatDsseVerifiersAccept) {
  struct Row {
    std::string_view text;
    std::optional<std::string> bytes;
  };
  const Row rows[] = {
      {"Zm9v+/8=", std::string("foo\xfb\xff", 5)},
      {"Zm9v-_8=", std::string("foo\xfb\xff", 5)},
      {"Zm9v-_8", std::string("foo\xfb\xff", 5)},
      {"Zg", "f"},
      {"Zg==", "f"},
      {"", ""},
      {"Zm9v+_8=", std::nullopt},  // two alphabets in one text
      {"Zg=", std::nullopt},       // padding given, but wrong
      {"Zg===", std::nullopt},
      {"Z", std::nullopt},         // a lone character carries no byte
      {"Zh", std::nullopt},        // unused bits not zero
      {"Zm9v\n", std::nullopt},
      {"Zm 9v", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text));
    auto decoded = base64_decode_any(row.text);
    ASSERT_EQ(decoded.ok(), row.bytes.has_value());
    if (row.bytes) {
      EXPECT_EQ(decoded.value(), *row.bytes);
    }
  }
}

}  // namespace
}  // namespace vt::integrity
