// The attestation of a sealed receipt through the built program: written by
// seal and by attest, byte for byte alike; attest's refusals; verify of the
// envelope and bundle files.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/attestation_json.h"
#include "integrity/base64.h"
#include "main/e2e_util.h"

namespace vt {
namespace {

using test::RunResult;
using test::TempDir;
using test::expect_failure;
using test::kMissingFile;
using test::kNotice;
using test::load;


// A directory with an open receipt r.json of one event with an artifact;
// its key at r.json.key. Every command runs inside it.
class AttestCommandTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so each test can count on an open
  // receipt, its key and one recorded event.
  void SetUp() override {
    ASSERT_EQ(vt({"new", "--out", "r.json", "--actor", "ci", "--authorization", "t", "--summary", "publish"}).status,
              0);
    test::write_file(path("site.tar"), "abc");
    // No command is run here, only an artifact noted. This is the single event behind the "1
    // events" and "event_count":1 that later tests expect.
    ASSERT_EQ(vt({"record", "--receipt", "r.json", "--tool", "tar", "--artifact", "site.tar"}).status, 0);
  }

  // Running with dir_ as the working directory lets the tests pass bare names, and the messages
  // repeat those names exactly as given. With full paths the expected texts would depend on the
  // temporary directory.
  RunResult vt(const std::vector<std::string>& args) { return test::run_vouchtrail_in(dir_, args); }

  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string read(const std::string& name) const { return test::read_file(dir_.file(name)); }

  // GoogleTest builds a new fixture object for each test, so sealing or editing r.json in one test
  // can't reach another.
  TempDir dir_;
};

TEST_F(AttestCommandTest, SealWritesBothFormsThatVerifyAndAttestWritesTheSameBytes) {
  RunResult sealed = vt({"seal", "--receipt", "r.json", "--html", "r.html", "--intoto", "r.intoto.jsonl",
                         "--sigstore-bundle", "r.sigstore.json"});
  ASSERT_EQ(sealed.status, 0) << sealed.err;
  EXPECT_EQ(sealed.err, "");
  // The whole text is compared, so the order counts too: page, envelope, bundle, and the "Sealed"
  // line last.
  EXPECT_EQ(sealed.out,
            "Wrote readable receipt r.html\nWrote in-toto attestation r.intoto.jsonl\n"
            "Wrote Sigstore bundle r.sigstore.json\nSealed r.json \u00b7 1 events\n");
  // Loaded only after sealing, because the proof read further down (receipt.proof->public_key) is
  // absent from an open receipt.
  const format::Receipt receipt = load(path("r.json"));
  const std::string envelope = read("r.intoto.jsonl");
  const std::string bundle = read("r.sigstore.json");
  EXPECT_TRUE(envelope.starts_with("{\"payload\":\"")) << envelope.substr(0, 40);
  EXPECT_TRUE(bundle.starts_with("{\"mediaType\":\"application/vnd.dev.sigstore.bundle.v0.3+json\""));
  // The first newline must also be the last character, so each file is exactly one line. An empty
  // text would pass as well, since find gives npos and size() - 1 wraps to the same value; the
  // prefix checks above rule that out.
  for (const std::string* text : {&envelope, &bundle}) EXPECT_EQ(text->find('\n'), text->size() - 1);
  // Published files: 0644 before the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const char* name : {"r.intoto.jsonl", "r.sigstore.json"}) {
    struct stat info {};
    ASSERT_EQ(::stat(path(name).c_str(), &info), 0);
    // The program inherits this process's umask, so the expected mode follows from it: a mask of
    // 022 leaves 0644, and 077 leaves 0600. The 0777 drops the file type bits that st_mode also
    // holds.
    EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask) << name;
  }

  const std::string valid = "VALID  " + receipt.receipt_id +
                            "\n       1 events \u00b7 chain and Ed25519 signature verified offline\n" + kNotice;
  // The report on the plain receipt is the yardstick: an envelope or bundle must give the same
  // JSON, with nothing to tell which form was read.
  const std::string report = vt({"verify", "r.json", "--json"}).out;
  for (const char* name : {"r.intoto.jsonl", "r.sigstore.json"}) {
    SCOPED_TRACE(name);
    RunResult text = vt({"verify", name});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, valid);
    // Pinning the key that really signed must not change the report, which is why it is compared
    // with one made without --expect-key.
    RunResult json = vt({"verify", name, "--json", "--expect-key", receipt.proof->public_key});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, report);
  }

  // Later, from the stored receipt or its page: the same bytes.
  for (const char* source : {"r.json", "r.html"}) {
    SCOPED_TRACE(source);
    RunResult attested = vt({"attest", "--receipt", source, "--key", "r.json.key", "--intoto", "again.jsonl",
                             "--sigstore-bundle", "again.json"});
    ASSERT_EQ(attested.status, 0) << attested.err;
    EXPECT_EQ(attested.out, "Wrote in-toto attestation again.jsonl\nWrote Sigstore bundle again.json\n");
    // Equal bytes are possible because Ed25519 signing is deterministic: the same payload and key
    // give the same signature. Anything that varied between runs, such as the time of attesting,
    // would break this if it entered the output.
    EXPECT_EQ(read("again.jsonl"), envelope);
    EXPECT_EQ(read("again.json"), bundle);
  }
}

TEST_F(AttestCommandTest, AttestRefusesWritingNothing) {
  ASSERT_EQ(vt({"keygen", "--out", "other.key"}).status, 0);
  // The name is more than a label: the loop seals the receipt when it starts with "sealed", and
  // edits the file when it is exactly "sealed, then edited". Renaming a row can change what it
  // tests.
  struct Row {
    const char* name;
    std::vector<std::string> options;
    std::string message;
  };
  // The rows share one r.json and its state carries over, so their order matters. "open" must come
  // before the first sealed row, and the edited row must stay last because it spoils the receipt
  // for good.
  const Row rows[] = {
      {"open", {"--receipt", "r.json"}, "receipt is not sealed; seal it first"},
      {"missing receipt", {"--receipt", "gone.json"}, std::string("could not read gone.json: ") + kMissingFile},
      {"sealed: missing key", {"--receipt", "r.json", "--key", "gone.key"},
       std::string("could not read key gone.key: ") + kMissingFile},
      {"sealed: another key", {"--receipt", "r.json", "--key", "other.key"},
       "key does not match the receipt's public key"},
      {"sealed, then edited", {"--receipt", "r.json"}, "receipt is not valid: bundle digest does not match signed contents"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only the first "sealed" row finds no proof and seals; the later ones reuse that result.
    // Sealing uses r.json.key, so other.key is a well-formed key that simply doesn't match.
    if (std::string(row.name).starts_with("sealed") && load(path("r.json")).proof == std::nullopt) {
      ASSERT_EQ(vt({"seal", "--receipt", "r.json"}).status, 0);
    }
    if (std::string(row.name) == "sealed, then edited") {
      std::string text = read("r.json");
      // The search text is nine characters with its quotes, and so is the replacement. The file
      // stays well-formed JSON and only the signed summary differs, which leads to the digest
      // message and not to a parse error.
      text.replace(text.find("\"publish\""), 9, "\"publisH\"");
      test::write_file(path("r.json"), text);
    }
    std::vector<std::string> args{"attest"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {"--intoto", "a.jsonl", "--sigstore-bundle", "a.json"});
    expect_failure(vt(args), row.message);
    // Checked after every row, so each refusal has to be settled before either output file is
    // created.
    EXPECT_FALSE(test::file_exists(path("a.jsonl")));
    EXPECT_FALSE(test::file_exists(path("a.json")));
  }
}

TEST_F(AttestCommandTest, UsageErrorsTouchNothing) {
  // The receipt is still open, yet the answer is the missing argument with status 2, not the "not
  // sealed" failure: the command line is judged first.
  RunResult none = vt({"attest", "--receipt", "r.json"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_TRUE(none.err.starts_with(
      "error: missing required argument '(--intoto <FILE> | --sigstore-bundle <FILE>)'\n\n"
      "Usage: vouchtrail attest [OPTIONS] --receipt <RECEIPT> (--intoto <FILE> | --sigstore-bundle <FILE>)\n"))
      << none.err;

  // A seal that went ahead would add a proof to r.json, so comparing the text at the end shows
  // that the refusals came before any change.
  const std::string before = read("r.json");
  for (const std::string option : {"--intoto", "--sigstore-bundle"}) {
    SCOPED_TRACE(option);
    const std::string other = option == "--intoto" ? "--sigstore-bundle" : "--intoto";
    RunResult onto_key = vt({"seal", "--receipt", "r.json", option, "r.json.key"});
    EXPECT_EQ(onto_key.status, 2);
    EXPECT_TRUE(onto_key.err.starts_with("error: r.json.key is the signing key; refusing to overwrite it\n"))
        << onto_key.err;
    // The key is spelled "./r.json.key" here, so comparing the two names as strings would miss it.
    // The other output is a harmless a.jsonl, which must not be written either. The receipt is
    // still open, so this refusal also precedes the check for a seal.
    RunResult attest_onto_key = vt({"attest", "--receipt", "r.json", other, "a.jsonl", option, "./r.json.key"});
    EXPECT_EQ(attest_onto_key.status, 2);
    EXPECT_TRUE(attest_onto_key.err.starts_with("error: ./r.json.key is the signing key; refusing to overwrite it\n"))
        << attest_onto_key.err;
  }
  EXPECT_EQ(read("r.json"), before);
  EXPECT_FALSE(test::file_exists(path("a.jsonl")));
}

TEST_F(AttestCommandTest, AnEnvelopeForStandardOutputIsExactlyTheFile) {
  ASSERT_EQ(vt({"seal", "--receipt", "r.json", "--intoto", "r.intoto.jsonl"}).status, 0);
  RunResult attested = vt({"attest", "--receipt", "r.json", "--intoto", "/dev/stdout", "--sigstore-bundle", "b.json"});
  EXPECT_EQ(attested.status, 0);
  EXPECT_EQ(attested.out, read("r.intoto.jsonl"));
  // When an output goes to standard output, the "Wrote" lines move to standard error, including
  // the one for b.json. Otherwise they would mix with the envelope and the bytes would no longer
  // equal the file.
  EXPECT_EQ(attested.err, "Wrote in-toto attestation /dev/stdout\nWrote Sigstore bundle b.json\n");
}

TEST_F(AttestCommandTest, VerifyReportsAnAttestationThatFails) {
  ASSERT_EQ(vt({"seal", "--receipt", "r.json", "--intoto", "r.intoto.jsonl"}).status, 0);
  const format::Receipt receipt = load(path("r.json"));
  // The signature of another payload.
  std::string envelope = read("r.intoto.jsonl");
  // The 7 is the length of "sig":" with its quotes and colon, so sig points at the first base64
  // character of the signature.
  const size_t sig = envelope.find("\"sig\":\"") + 7;
  // Swapping in 'A' or 'B' always changes the character yet stays within the base64 alphabet. The
  // signature still decodes, so the failure is a mismatch and not a format error.
  envelope[sig] = envelope[sig] == 'A' ? 'B' : 'A';
  test::write_file(path("bad.jsonl"), envelope);
  RunResult text = vt({"verify", "bad.jsonl"});
  EXPECT_EQ(text.status, 3);
  EXPECT_EQ(text.out, "INVALID " + receipt.receipt_id +
                          "\n        attestation signature does not match the receipt's public key\n");
  RunResult json = vt({"verify", "bad.jsonl", "--json"});
  EXPECT_EQ(json.status, 3);
  // The receipt's id and event count are still reported, but chain_valid is false and the digest
  // null. The last "\n" is an ordinary literal, because a raw string would keep the backslash.
  EXPECT_EQ(json.out, R"({"valid":false,"receipt_id":")" + receipt.receipt_id +
                          R"(","event_count":1,"chain_valid":false,"signature_valid":false,"bundle_sha256":null,)"
                          R"("message":"attestation signature does not match the receipt's public key"})"
                          "\n");

  ASSERT_EQ(vt({"keygen", "--out", "other.key"}).status, 0);
  const std::string other = test::read_file(path("other.key"));
  // The 15 skips "public_key": " including the space after the colon, which the indented key file
  // has and the compact envelope does not.
  const size_t key_at = other.find("\"public_key\": \"") + 15;
  // A 32-byte key takes 44 base64 characters, padding included. The envelope is the intact one
  // here, so only the pinned key can make it fail.
  RunResult pinned = vt({"verify", "r.intoto.jsonl", "--expect-key", other.substr(key_at, 44)});
  EXPECT_EQ(pinned.status, 3);
  EXPECT_EQ(pinned.out, "INVALID " + receipt.receipt_id + "\n        public key is not an expected key\n");

  // Not JSON past its first member: a reading error, not a report.
  test::write_file(path("cut.json"), envelope.substr(0, 30));
  // The opening {"payload":" takes 12 characters, so 30 leaves 18 of the payload and ends inside
  // its string, hence column 30. The failure takes the plain error form even though --json was
  // given.
  expect_failure(vt({"verify", "cut.json", "--json"}),
                 "invalid attestation JSON: EOF while parsing a string at line 1 column 30");
}

}  // namespace
}  // namespace vt
