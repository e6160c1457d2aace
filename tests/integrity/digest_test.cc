/*
 * Checks SHA-256 digests of strings and files, hex output, and the paths and errors that
 * hash_artifact reports. The same known digests serve the in-memory and the streamed route, so the
 * two must agree. File tests work in a temporary directory owned by the fixture, and several use
 * names that are not valid UTF-8 to separate the path that is opened from the path that is shown.
 */
#include "integrity/digest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace vt::integrity {
namespace {

namespace fs = std::filesystem;

const char* const kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct Vector {
  std::string input;
  const char* digest;
};

// FIPS 180-4 examples, plus runs of "a" around the 32768-byte read buffer
// (digests from an independent implementation).
Vector repeated_a(size_t count, const char* digest) { return {std::string(count, 'a'), digest}; }

TEST(DigestHexTest, MatchesPublishedVectors) {
  const Vector vectors[] = {
      {"", kEmptySha256},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.input);
    EXPECT_EQ(digest_hex(v.input).value(), v.digest);
  }
}

TEST(HexTest, WritesTwoLowercaseDigitsPerByteHighNibbleFirst) {
  // The explicit length 6 is needed because the first byte is NUL, which would otherwise end the
  // string at once. Byte 0x0f must give "0f", which checks the leading zero, and 0xf0 must give
  // "f0", which checks the digit order.
  EXPECT_EQ(hex(std::string("\x00\x0f\xf0\xab\xff\x10", 6)), "000ff0abff10");
  EXPECT_EQ(hex(""), "");
}

class HashArtifactTest : public ::testing::Test {
 protected:
  std::string write_file(const std::string& name, const std::string& contents) {
    const std::string path = dir_.file(name);
    // The namespace is required: an unqualified call would find this member and recurse without
    // end.
    test::write_file(path, contents);
    return path;
  }

  test::TempDir dir_;
};

TEST_F(HashArtifactTest, StreamedDigestEqualsKnownDigestAcrossBufferBoundaries) {
  // The sizes sit one byte below, at and one byte above a single buffer, then at exactly two. One
  // million bytes is 30 full buffers (983040) plus a partial read of 16960, so a stale tail of the
  // buffer would change the digest.
  const Vector vectors[] = {
      {"", kEmptySha256},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      repeated_a(32767, "e3ab7df365190d116dd32400a57dd4a1506ac167156b8aa770d29b086cc1cfb4"),
      repeated_a(32768, "b217b65e6f205f41b3fb8ef90cf7c44da93f630ca03965273485bbb21a5cccf5"),
      repeated_a(32769, "94c9394bd6ee8fcad7b37332529186fd12354dc39b0109db7e1bce510e25048d"),
      repeated_a(65536, "bf718b6f653bebc184e1479f1935b8da974d701b893afcf49e701f3e2f9f9c5a"),
      repeated_a(1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"),
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.input.size());
    // Each round reuses the name "f", so the new contents must fully replace the previous ones.
    std::string path = write_file("f", v.input);
    auto artifact = hash_artifact(path);
    ASSERT_TRUE(artifact.ok()) << artifact.error().message;
    EXPECT_EQ(artifact.value().path, path);
    EXPECT_EQ(artifact.value().sha256, v.digest);
    EXPECT_EQ(artifact.value().bytes, v.input.size());
  }
}

TEST_F(HashArtifactTest, KeepsRelativePathAsWritten) {
  write_file("notes.txt", "abc");
  // The leading "./" would vanish if the path were normalized, and the result would differ if it
  // were made absolute.
  std::string relative = "./" + fs::relative(dir_.file("notes.txt")).string();
  auto artifact = hash_artifact(relative);
  ASSERT_TRUE(artifact.ok()) << artifact.error().message;
  EXPECT_EQ(artifact.value().path, relative);
  EXPECT_EQ(artifact.value().sha256,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(HashArtifactTest, ShowsInvalidUtf8InPathAsReplacementCharacter) {
  // The byte 0xff never occurs in UTF-8. The file must be opened by its raw name, while the
  // reported path shows U+FFFD, encoded as ef bf bd, in its place.
  std::string path = write_file("bad\xff.bin", "");
  auto artifact = hash_artifact(path);
  ASSERT_TRUE(artifact.ok()) << artifact.error().message;
  EXPECT_EQ(artifact.value().path, dir_.file("bad\xef\xbf\xbd.bin"));
}

TEST_F(HashArtifactTest, MissingFileCannotBeRead) {
  // The invalid byte is here to show that error messages get the same replacement as a reported
  // path.
  std::string path = dir_.file("absent\xff");
  auto artifact = hash_artifact(path);
  ASSERT_FALSE(artifact.ok());
  EXPECT_EQ(artifact.error().message, "could not read artifact " + dir_.file("absent\xef\xbf\xbd") +
                                          ": No such file or directory (os error 2)");
}

TEST_F(HashArtifactTest, DirectoryOpensButCannotBeHashed) {
  // On Linux a directory can be opened for reading and only the read fails, with EISDIR. That is
  // why the message says "could not hash" and not "could not read".
  auto artifact = hash_artifact(dir_.path());
  ASSERT_FALSE(artifact.ok());
  EXPECT_EQ(artifact.error().message,
            "could not hash artifact " + dir_.path() + ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace vt::integrity
