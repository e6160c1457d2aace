/*
 * Checks the DSSE pieces: the bytes that are signed, the key hint, and signing followed by
 * verification. sign_envelope stores payload and signature as base64, whereas envelope_signed_by
 * takes raw bytes, so the test decodes between the two. Verification succeeds if at least one
 * signature in the list fits the key, the type and the payload together.
 */
#include "integrity/dsse.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "integrity/base64.h"
#include "integrity/keys.h"

namespace vt::integrity {
namespace {

std::string unhex(std::string_view hex) {
  std::string bytes;
  // Two digits make one byte, so "d7" becomes 215. The bound k + 1 drops an odd last digit instead
  // of reading past the end.
  for (size_t k = 0; k + 1 < hex.size(); k += 2) bytes += static_cast<char>(std::stoi(std::string(hex.substr(k, 2)), nullptr, 16));
  return bytes;
}

TEST(DsseTest, PreAuthenticationEncodingMatchesTheProtocolsVector) {
  // The prefix holds only the lengths and the type: 29 characters of type and 11 of body. The
  // caller appends the body itself.
  EXPECT_EQ(pae_prefix("http://example.com/HelloWorld", 11) + "hello world",
            "DSSEv1 29 http://example.com/HelloWorld 11 hello world");
  // The empty type still stands between its two separators, hence the double space.
  EXPECT_EQ(pae_prefix("", 0), "DSSEv1 0  0 ");
}

// The hint OpenSSL's own DER gives for RFC 8032's first test key:
// openssl pkey -pubin -outform DER | openssl dgst -sha256 -binary | base64
TEST(DsseTest, KeyHintIsTheDigestOfTheKeysSubjectPublicKeyInfo) {
  auto hint = ed25519_key_hint(unhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
  ASSERT_TRUE(hint.ok());
  EXPECT_EQ(hint.value(), "BuP9j9opu2CrWVV95h7bCuzbIxE0vjDnW0Vfjht5L6k=");
}

TEST(DsseTest, OneMatchingSignatureAmongSeveralIsEnough) {
  auto key_file = generate_key_file();
  ASSERT_TRUE(key_file.ok());
  auto key = signing_key_from_key_file(key_file.value());
  ASSERT_TRUE(key.ok());
  const std::string public_key = base64_decode(key_file.value().public_key).value();

  auto envelope = sign_envelope("{\"a\":1}", "application/x", key.value(), "k");
  ASSERT_TRUE(envelope.ok());
  EXPECT_EQ(base64_decode(envelope.value().payload).value(), "{\"a\":1}");
  EXPECT_EQ(envelope.value().payload_type, "application/x");
  ASSERT_EQ(envelope.value().signatures.size(), 1u);
  EXPECT_EQ(envelope.value().signatures[0].keyid, "k");
  const std::string good = base64_decode(envelope.value().signatures[0].sig).value();
  std::string bad = good;
  // One flipped bit in the first half of the signature keeps its length right, so the refusal
  // comes from the signature check itself.
  bad[5] ^= 1;

  EXPECT_TRUE(envelope_signed_by(public_key, "application/x", "{\"a\":1}", std::vector{good}));
  // The bad signature comes first, so the search must go on after a failure.
  EXPECT_TRUE(envelope_signed_by(public_key, "application/x", "{\"a\":1}", std::vector{bad, good}));
  EXPECT_FALSE(envelope_signed_by(public_key, "application/x", "{\"a\":1}", std::vector{bad}));
  EXPECT_FALSE(envelope_signed_by(public_key, "application/x", "{\"a\":2}", std::vector{good}));
  // The type is signed too.
  EXPECT_FALSE(envelope_signed_by(public_key, "application/y", "{\"a\":1}", std::vector{good}));
  EXPECT_FALSE(envelope_signed_by(public_key, "application/x", "{\"a\":1}", std::vector<std::string>{}));
}

}  // namespace
}  // namespace vt::integrity
