/*
 * Checks Ed25519 signing and verification, the rules for points and public keys, and the life of a
 * key file from generation to disk and back. Published vectors fix the exact bytes; a fixed-seed
 * random test then holds the streamed verifier to the one-shot check on valid and damaged input.
 * The key file tests cover the order of the checks before a signing key is returned, the file
 * mode, the refusal to overwrite, and the error texts together with their causes.
 */
#include "integrity/keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>
#include <string>

#include "format/json_reader.h"
#include "integrity/base64.h"
#include "integrity/ed25519.h"
#include "integrity/ed25519_point.h"
#include "support/ed25519_keys.h"
#include "support/temp_dir.h"

namespace vt::integrity {
namespace {

namespace fs = std::filesystem;

std::string from_hex(std::string_view digits) {
  std::string bytes;
  // Each step reads two digits; an odd last digit is dropped, not read past the end.
  for (size_t k = 0; k + 1 < digits.size(); k += 2) {
    bytes += static_cast<char>(std::stoi(std::string(digits.substr(k, 2)), nullptr, 16));
  }
  return bytes;
}

// All fields are hex text and must go through from_hex before use. The secret is the 32-byte seed,
// not an expanded key.
struct RfcVector {
  const char* secret;
  const char* public_key;
  const char* message;
  const char* signature;
};

// RFC 8032 section 7.1, TEST 1 to TEST 3.
const RfcVector kRfcVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
     "1cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613"
     "d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760"
     "984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

// The seed must hold at least 32 bytes, as the loop reads that many without checking the length.
SigningKey key_from_seed(const std::string& seed) {
  std::array<uint8_t, 32> bytes;
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(seed[k]);
  return SigningKey(bytes);
}

TEST(Ed25519Test, MatchesRfcVectors) {
  for (const RfcVector& v : kRfcVectors) {
    SCOPED_TRACE(v.public_key);
    std::string seed = from_hex(v.secret), public_key = from_hex(v.public_key);
    std::string message = from_hex(v.message), signature = from_hex(v.signature);
    auto derived = ed25519_public_from_seed(seed);
    ASSERT_TRUE(derived.ok());
    EXPECT_EQ(derived.value(), public_key);
    auto signed_bytes = key_from_seed(seed).sign(message);
    ASSERT_TRUE(signed_bytes.ok());
    // Ed25519 signatures are deterministic, so the exact bytes can be compared, not just whether
    // they verify.
    EXPECT_EQ(signed_bytes.value(), signature);
    EXPECT_TRUE(ed25519_verify(public_key, message, signature));
    EXPECT_FALSE(ed25519_verify(public_key, message + "x", signature));
  }
}

TEST(Ed25519Test, RejectsSignatureWhoseScalarIsNotBelowGroupOrder) {
  const RfcVector& v = kRfcVectors[1];
  std::string public_key = from_hex(v.public_key), message = from_hex(v.message);
  std::string signature = from_hex(v.signature);
  // S + L: the same scalar modulo L, so only the range check can refuse it.
  const std::string order =
      from_hex("edd3f55c1a631258d69cf7a2def9de14" + std::string(30, '0') + "10");
  ASSERT_EQ(order.size(), 32u);
  unsigned carry = 0;
  // Bytes 32 to 63 hold the scalar S, least significant byte first, so the sum runs upward with a
  // carry. For this vector the first bytes are 08 + ed = f5 with no carry, then 5a + d3 = 12d,
  // which stores 2d and carries 1.
  for (size_t k = 0; k < 32; ++k) {
    unsigned sum = static_cast<unsigned char>(signature[32 + k]) +
                   static_cast<unsigned char>(order[k]) + carry;
    signature[32 + k] = static_cast<char>(sum & 0xFF);
    carry = sum >> 8;
  }
  // S is below L and L is below 2^253, so the sum fits in 32 bytes. A carry here would mean the
  // altered signature no longer stands for S + L.
  ASSERT_EQ(carry, 0u);
  EXPECT_FALSE(ed25519_verify(public_key, message, signature));
}

TEST(Ed25519Test, ChecksPointEncoding) {
  struct Row {
    const char* name;
    std::string encoded;
    bool valid;
  };
  // Encodings are little-endian: "ed" is the lowest byte and "7f" the highest. The top bit of the
  // last byte is the sign of x, so 7f leaves it clear and only the range of y is at issue.
  std::string p_bytes = from_hex("ed" + std::string(60, 'f') + "7f");  // y = p
  std::string all_ones = from_hex(std::string(62, 'f') + "7f");        // y = 2^255 - 1
  std::string y_two = from_hex("02" + std::string(62, '0'));           // no square root
  // The last byte 80 sets only the sign bit. Since x is 0 it has no negative, so this second
  // spelling of the same point must be refused; the next value without the bit is accepted.
  std::string y_one_signed = from_hex("01" + std::string(60, '0') + "80");  // x = 0, sign set
  std::string y_one = from_hex("01" + std::string(62, '0'));           // x = 0, sign clear
  std::string y_three = from_hex("03" + std::string(62, '0'));
  const Row rows[] = {
      {"y equal to p", p_bytes, false},
      {"y above p", all_ones, false},
      {"y without square root", y_two, false},
      {"x zero with sign bit", y_one_signed, false},
      {"short key", from_hex(kRfcVectors[0].public_key).substr(1), false},
      {"x zero without sign bit", y_one, true},
      {"y three", y_three, true},
      {"rfc key 1", from_hex(kRfcVectors[0].public_key), true},
      {"rfc key 2", from_hex(kRfcVectors[1].public_key), true},
      {"rfc key 3", from_hex(kRfcVectors[2].public_key), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_valid_ed25519_point(row.encoded), row.valid);
  }
}

// A usable public key is a point that is not of small order: the eight
// small-order points are points, yet no key; a key with a part of small
// order is one.
TEST(Ed25519Test, RefusesKeysOfSmallOrderOnly) {
  for (std::string_view key : test::kSmallOrderKeys) {
    SCOPED_TRACE(key);
    const std::string bytes = base64_decode(key).value();
    // Both answers matter: the encoding is a proper point, so the refusal below can only come from
    // its small order.
    EXPECT_TRUE(is_valid_ed25519_point(bytes));
    EXPECT_FALSE(is_valid_ed25519_public_key(bytes));
  }
  EXPECT_TRUE(is_valid_ed25519_public_key(base64_decode(test::kMixedOrderKey).value()));
  EXPECT_FALSE(is_valid_ed25519_public_key(from_hex("02" + std::string(62, '0'))));  // not a point
  for (const RfcVector& vector : kRfcVectors) EXPECT_TRUE(is_valid_ed25519_public_key(from_hex(vector.public_key)));
}

bool verified_in_pieces(const std::string& public_key, const std::string& message, const std::string& signature,
                        size_t piece) {
  // Nothing held: the pieces go through the streamed check.
  Ed25519Verifier verifier(public_key, signature, 0);
  // The piece size must not be 0, or the loop would never advance. substr shortens the last piece,
  // and an empty message makes no update call at all, so finish must also work on its own.
  for (size_t at = 0; at < message.size(); at += piece) verifier.update(std::string_view(message).substr(at, piece));
  return verifier.finish();
}

// The streamed check does its own curve arithmetic; OpenSSL's one-shot
// check is the reference it must agree with on every input, valid or not.
TEST(Ed25519Test, VerifierInPiecesAgreesWithOneShotCheck) {
  // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(20261216);
  auto random_bytes = [&](size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
  };
  // Small-order points (the identity, order 2 and order 4) and a key off the curve.
  const std::string odd_keys[] = {from_hex("01" + std::string(62, '0')),
                                  from_hex("ec" + std::string(60, 'f') + "7f"),
                                  from_hex(std::string(64, '0')), from_hex("02" + std::string(62, '0'))};
  // The untouched signature adds one per round, 48 in total, so the final count exceeds 48 only if
  // another case verifies too. The identity key with the trivial signature does so in every fourth
  // round.
  int agreed_valid = 0;
  for (int round = 0; round < 48; ++round) {
    SCOPED_TRACE(round);
    const std::string seed = random_bytes(32);
    const std::string public_key = ed25519_public_from_seed(seed).value();
    // Lengths run from 0 to 299. The verifier hashes R and the key, 64 bytes, ahead of the
    // message, so longer messages cross one or more 128-byte SHA-512 blocks.
    const std::string message = random_bytes(random() % 300);
    const std::string signature = key_from_seed(seed).sign(message).value();
    std::string bad_r = signature, bad_s = signature, bad_key = public_key;
    // A flipped bit may leave R or the key off the curve or turn it into a different valid point;
    // both outcomes are wanted, since only agreement is asserted.
    bad_r[random() % 32] ^= static_cast<char>(1 << (random() % 8));
    // The index reaches bytes 32 to 62 and leaves byte 63 as signed. Setting one of that byte's
    // top three bits would always push S past the group order, so the range check would decide and
    // not the curve arithmetic.
    bad_s[32 + random() % 31] ^= static_cast<char>(1 << (random() % 8));
    bad_key[random() % 32] ^= static_cast<char>(1 << (random() % 8));
    const std::string odd_key = odd_keys[round % 4];
    // Identity R and a zero S: the equation holds for the identity key.
    const std::string trivial = from_hex("01" + std::string(126, '0'));
    const std::pair<std::string, std::string> cases[] = {
        {public_key, signature}, {public_key, bad_r},  {public_key, bad_s},
        {bad_key, signature},    {odd_key, signature}, {odd_key, trivial}};
    for (const auto& [key, sig] : cases) {
      const bool expected = ed25519_verify(key, message, sig);
      // The bool counts as 0 or 1.
      agreed_valid += expected;
      EXPECT_EQ(verified_in_pieces(key, message, sig, 1 + random() % 64), expected);
      // The reference is asked again for the longer message instead of assuming false, because
      // with the identity key the trivial signature holds for any message.
      EXPECT_EQ(verified_in_pieces(key, message + "x", sig, 7), ed25519_verify(key, message + "x", sig));
    }
  }
  // The rounds reach both verdicts.
  EXPECT_GT(agreed_valid, 48);
}

TEST(Ed25519Test, VerifierInPiecesMatchesRfcVectors) {
  for (const RfcVector& v : kRfcVectors) {
    std::string public_key = from_hex(v.public_key), message = from_hex(v.message);
    std::string signature = from_hex(v.signature);
    EXPECT_TRUE(verified_in_pieces(public_key, message, signature, 1));
    // Without its first byte the signature is 63 bytes long, and the verifier must refuse it.
    EXPECT_FALSE(verified_in_pieces(public_key, message, signature.substr(1), 1));
  }
}

TEST(KeyFileTest, GeneratedKeyFileSigns) {
  auto key = generate_key_file();
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key.value().algorithm, "Ed25519");
  // 32 bytes need 11 groups of 4 characters, which makes 44. The last group holds only 2 bytes and
  // therefore ends in one "=".
  EXPECT_EQ(key.value().private_key.size(), 44u);
  EXPECT_EQ(key.value().public_key.size(), 44u);
  EXPECT_EQ(key.value().public_key.back(), '=');
  auto signing_key = signing_key_from_key_file(key.value());
  ASSERT_TRUE(signing_key.ok());
  auto signature = signing_key.value().sign("bundle");
  ASSERT_TRUE(signature.ok());
  EXPECT_TRUE(ed25519_verify(base64_decode(key.value().public_key).value(), "bundle",
                             signature.value()));
  // Two calls must give different private keys, which would catch a constant or repeated seed.
  auto other = generate_key_file();
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other.value().private_key, key.value().private_key);
}

TEST(KeyFileTest, WipingLeavesNoUsablePrivateKey) {
  auto key = generate_key_file();
  ASSERT_TRUE(key.ok());
  // Copied before the wipe, so the later comparison does not depend on the object being changed.
  const std::string public_key = key.value().public_key;
  wipe_private_key(key.value());
  EXPECT_EQ(key.value().private_key, "");
  EXPECT_EQ(key.value().public_key, public_key);
  auto signing_key = signing_key_from_key_file(key.value());
  ASSERT_FALSE(signing_key.ok());
  EXPECT_EQ(signing_key.error().message, "Ed25519 private key must be 32 bytes");
}

TEST(KeyFileTest, SigningKeyChecksRunInOrder) {
  auto key = generate_key_file();
  auto other = generate_key_file();
  ASSERT_TRUE(key.ok() && other.ok());
  const format::KeyFile good = key.value();
  // Dropping the last of the 44 characters removes just the "=", so the text is wrong only in its
  // padding.
  std::string unpadded = good.private_key.substr(0, 43);
  // This is valid base64 of 64 bytes, so it passes decoding and fails on length alone.
  std::string long_key = base64_encode(std::string(64, 'k'));
  struct Row {
    const char* name;
    format::KeyFile key;
    const char* message;
  };
  // Rows carry a later fault as well, so the message tells which check ran first. The first has a
  // bad algorithm and missing padding, and the algorithm is reported; the third has an unusable
  // public key, and the private key's length is reported. A trailing space in the public key
  // counts as a mismatch, not as invalid base64.
  const Row rows[] = {
      {"lower-case algorithm", {"ed25519", unpadded, good.public_key}, "unsupported key algorithm"},
      {"missing padding", {"Ed25519", unpadded, good.public_key}, "key contains invalid base64"},
      {"64-byte key", {"Ed25519", long_key, "x"}, "Ed25519 private key must be 32 bytes"},
      {"another key's public key", {"Ed25519", good.private_key, other.value().public_key},
       "key file public/private key mismatch"},
      {"public key with a space", {"Ed25519", good.private_key, good.public_key + " "},
       "key file public/private key mismatch"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto result = signing_key_from_key_file(row.key);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, row.message);
  }
}

class KeyFileDiskTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& bytes) { test::write_file(dir_.file(name), bytes); }
  std::string read(const std::string& name) { return test::read_file(dir_.file(name)); }
  std::string path(const std::string& name) { return dir_.file(name); }

  test::TempDir dir_;
};

TEST_F(KeyFileDiskTest, WritesOwnerOnlyPrettyFileAndReadsItBack) {
  auto key = generate_key_file();
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(write_key_file(path("r.json.key"), key.value()).ok());
  // The mask keeps the nine permission bits, and the result must be exactly 0600: no access for
  // group or others, and no execute bit.
  EXPECT_EQ(fs::status(path("r.json.key")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The whole text is pinned: two-space indent, this member order and no newline at the end.
  EXPECT_EQ(read("r.json.key"), "{\n  \"algorithm\": \"Ed25519\",\n  \"private_key\": \"" +
                                    key.value().private_key + "\",\n  \"public_key\": \"" +
                                    key.value().public_key + "\"\n}");
  auto back = read_key_file(path("r.json.key"));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value().private_key, key.value().private_key);
  EXPECT_EQ(back.value().public_key, key.value().public_key);
}

TEST_F(KeyFileDiskTest, ReplacesLooseModeOfExistingFile) {
  write("k", "old");
  // The old file is open to everyone. Writing into it in place would keep that mode, so the writer
  // has to set the mode itself.
  fs::permissions(path("k"), fs::perms::all);
  auto key = generate_key_file();
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(write_key_file(path("k"), key.value()).ok());
  EXPECT_EQ(fs::status(path("k")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(KeyFileDiskTest, CreatingAKeyFileNeverReplacesOne) {
  auto key = generate_key_file();
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(create_key_file(path("team.key"), key.value()).ok());
  EXPECT_EQ(fs::status(path("team.key")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::string first = read("team.key");
  // The separate error kind lets a caller tell an existing file from other failures without
  // reading the message.
  Status again = create_key_file(path("team.key"), key.value());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind, ErrorKind::kExists);
  EXPECT_EQ(again.error().message, path("team.key") + " already exists; refusing to overwrite");
  EXPECT_EQ(read("team.key"), first);
  // Nor does it write through a link to somebody else's file.
  write("victim", "keep");
  // The link name is already taken although no key was written there. Creation must fail on the
  // link itself and not follow it to its target.
  fs::create_symlink(path("victim"), path("link.key"));
  EXPECT_FALSE(create_key_file(path("link.key"), key.value()).ok());
  EXPECT_EQ(read("victim"), "keep");
}

TEST_F(KeyFileDiskTest, ReportsWriteFailureWithPath) {
  write("file", "x");
  auto key = generate_key_file();
  ASSERT_TRUE(key.ok());
  // A path below a regular file cannot be created, so the write fails whatever the user's
  // permissions are.
  std::string target = path("file") + "/k";
  Status status = write_key_file(target, key.value());
  ASSERT_FALSE(status.ok());
  // rfind with position 0 tests for a prefix. The system's reason that follows is left open.
  EXPECT_EQ(status.error().message.rfind("could not write key " + target + ": ", 0), 0u)
      << status.error().message;
}

TEST_F(KeyFileDiskTest, ReadErrorsNameTheKeyAndKeepTheirCause) {
  auto missing = read_key_file(path("absent"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::kNotFound);
  EXPECT_EQ(missing.error().message, "could not read key " + path("absent") + ": " + test::kMissingFile);
  // The cause holds the bare reason, while the message puts the action and the path before it.
  EXPECT_EQ(missing.error().cause, test::kMissingFile);

  // The JSON is well formed apart from the byte 0xff, so the failure must be reported as an
  // encoding problem in reading and not as a bad key file.
  write("binary", "{\"algorithm\": \"\xff\"}");
  auto binary = read_key_file(path("binary"));
  ASSERT_FALSE(binary.ok());
  EXPECT_EQ(binary.error().message, "could not read key " + path("binary") + ": stream did not contain valid UTF-8");
  EXPECT_EQ(binary.error().cause, "stream did not contain valid UTF-8");

  const std::string no_public = "{\n  \"algorithm\": \"Ed25519\",\n  \"private_key\": \"AA==\"\n}";
  write("no_public", no_public);
  auto format_error = read_key_file(path("no_public"));
  ASSERT_FALSE(format_error.ok());
  EXPECT_EQ(format_error.error().kind, ErrorKind::kInvalidInput);
  // The expected cause comes from the parser run on the same text, so this test need not change
  // with the parser's wording. The last check below still requires the missing member to be named.
  EXPECT_EQ(format_error.error().cause, format::parse_key_file(no_public).error().message);
  EXPECT_EQ(format_error.error().message, "invalid key file: " + format_error.error().cause);
  EXPECT_NE(format_error.error().cause.find("public_key"), std::string::npos);
}

TEST_F(KeyFileDiskTest, IgnoresExtraMembers) {
  auto key = generate_key_file();
  ASSERT_TRUE(key.ok());
  // The unknown member comes first and holds an array, so the reader has to skip a nested value
  // before it reaches the members it needs.
  write("k", "{\"comment\": [1], \"algorithm\": \"Ed25519\", \"private_key\": \"" +
                 key.value().private_key + "\", \"public_key\": \"" + key.value().public_key +
                 "\"}");
  auto back = read_key_file(path("k"));
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(signing_key_from_key_file(back.value()).ok());
}

}  // namespace
}  // namespace vt::integrity
