// A key the verifier trusts, keys that outlive one receipt, and the page of
// a sealed receipt made again: keygen, verify --expect-key, render.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "format/receipt_file.h"
#include "main/e2e_util.h"

namespace vt {
namespace {

using test::RunOptions;
using test::RunResult;
using test::TempDir;
using test::expect_failure;

constexpr std::string_view kPublicKeyLine = "Public key: ";

class KeysAndPagesTest : public ::testing::Test {
 protected:
  // Commands run inside the fixture's directory, so relative names resolve there and come back in
  // messages exactly as typed.
  RunResult vt(const std::vector<std::string>& args) {
    RunOptions opts;
    opts.cwd = dir_.path();
    return test::run_vouchtrail(args, opts);
  }

  // keygen's public key, after checking its one line of output.
  std::string keygen(const std::string& name) {
    // The checks here are EXPECT, not ASSERT, because a fatal assertion returns without a value
    // and so cannot be used in a function that returns a string.
    RunResult r = vt({"keygen", "--out", name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(kPublicKeyLine) && r.out.ends_with("\n")) << r.out;
    // Output too short to hold the prefix and a newline gives an empty key. Without this guard the
    // length below would wrap around, and substr would throw once its start lay past the end.
    if (r.out.size() < kPublicKeyLine.size() + 1) return "";
    // Drops the 12 characters of the prefix and the final newline: 57 characters of output leave a
    // key of 44.
    return r.out.substr(kPublicKeyLine.size(), r.out.size() - kPublicKeyLine.size() - 1);
  }

  // r.json with one event, open.
  void open_receipt() {
    // A failed ASSERT leaves only this helper and not the test that called it, so later steps may
    // fail as a consequence. No --key is given, so new also puts r.json.key beside the receipt.
    ASSERT_EQ(vt({"new", "--out", "r.json", "--actor", "ci", "--authorization", "ticket 7", "--summary",
                  "Deploy docs"})
                  .status,
              0);
    ASSERT_EQ(vt({"record", "--receipt", "r.json", "--tool", "deployer"}).status, 0);
  }

  // r.json sealed with team.key, its page in r.html; returns team.key's public key.
  std::string sealed_with_team_key() {
    const std::string key = keygen("team.key");
    open_receipt();
    // The explicit --key makes seal use team.key and not the r.json.key that new created, so the
    // receipt carries a key the test knows.
    RunResult sealed = vt({"seal", "--receipt", "r.json", "--key", "team.key", "--html", "r.html"});
    EXPECT_EQ(sealed.status, 0) << sealed.err;
    return key;
  }

  std::string read(const std::string& name) const { return test::read_file(dir_.file(name)); }

  // gtest builds a new fixture for each test, so the tests can reuse names such as r.json without
  // meeting each other's files.
  TempDir dir_;
};

TEST_F(KeysAndPagesTest, KeygenWritesAKeyFileAsNewDoesAndNeverReplacesOne) {
  // The directory keys does not exist yet, so keygen has to create it.
  const std::string key = keygen("keys/team.key");
  struct stat st {};
  ASSERT_EQ(::stat(dir_.file("keys/team.key").c_str(), &st), 0);
  // The mask 07777 keeps the setuid, setgid and sticky bits as well, so the mode must be exactly
  // read and write for the owner.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string text = read("keys/team.key");
  // The start and the end of the file are pinned, which leaves only the private key's value open.
  // The file ends at the brace, with no newline after it.
  EXPECT_TRUE(text.starts_with("{\n  \"algorithm\": \"Ed25519\",\n  \"private_key\": \"")) << text;
  EXPECT_TRUE(text.ends_with("\"public_key\": \"" + key + "\"\n}")) << text;
  // An Ed25519 public key has 32 bytes. Padded base64 turns these into 11 groups of 4 characters,
  // hence 44.
  EXPECT_EQ(key.size(), 44u);

  expect_failure(vt({"keygen", "--out", "keys/team.key"}), "keys/team.key already exists; refusing to overwrite");
  EXPECT_EQ(read("keys/team.key"), text);
  // The full listing also shows that the refused run left no temporary file behind.
  EXPECT_EQ(test::names_in(dir_.file("keys")), std::vector<std::string>{"team.key"});
}

TEST_F(KeysAndPagesTest, VerifyHoldsTheReceiptToTheExpectedKeys) {
  const std::string team = sealed_with_team_key();
  const std::string other = keygen("other.key");
  const std::string id = test::load(dir_.file("r.json")).receipt_id;
  const std::string valid_prefix = "VALID  " + id + "\n";
  const std::string not_expected = "INVALID " + id + "\n        public key is not an expected key\n";
  struct Case {
    std::string name;
    std::vector<std::string> keys;
    int status;
    std::string out;  // the whole output, or for VALID its first line
  };
  // A match with one of the given keys is enough, wherever it stands: {other, team} passes
  // although its first key does not match. Repeating a key changes nothing.
  const std::vector<Case> cases = {
      {"the sealing key", {team}, 0, valid_prefix},
      {"another key", {other}, 3, not_expected},
      {"two keys, the second matching", {other, team}, 0, valid_prefix},
      {"the same key twice", {team, team}, 0, valid_prefix},
  };
  // The page embeds the receipt, so the same table must hold for both forms, with the same receipt
  // id.
  for (const std::string file : {"r.json", "r.html"}) {
    for (const Case& c : cases) {
      std::vector<std::string> args{"verify", file};
      // The option is repeated once for each key, not given a list.
      for (const std::string& key : c.keys) args.insert(args.end(), {"--expect-key", key});
      RunResult r = vt(args);
      EXPECT_EQ(r.status, c.status) << file << ": " << c.name << "\n" << r.err;
      EXPECT_TRUE(r.out.starts_with(c.out)) << file << ": " << c.name << "\n" << r.out;
    }
  }
  // In the JSON report an unexpected key shows as signature_valid false with a null bundle hash,
  // while chain_valid stays true because the events themselves are intact.
  RunResult json = vt({"verify", "r.json", "--json", "--expect-key=" + other});
  EXPECT_EQ(json.status, 3);
  EXPECT_EQ(json.out, R"({"valid":false,"receipt_id":")" + id +
                          R"(","event_count":1,"chain_valid":true,"signature_valid":false,)"
                          R"("bundle_sha256":null,"message":"public key is not an expected key"})"
                          "\n");
}

TEST_F(KeysAndPagesTest, AMalformedExpectedKeyIsAUsageError) {
  const std::string team = sealed_with_team_key();
  // A 44-character key ends in one padding sign, so its first 43 characters lack it. 48 characters
  // without padding decode to 48 / 4 * 3 = 36 bytes, four too many.
  const std::vector<std::string> malformed = {
      "",
      "not base64",
      team.substr(0, 43),                    // padding missing
      std::string(48, 'A'),                  // 36 bytes
      "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",  // 32 bytes, not a point
  };
  for (const std::string& key : malformed) {
    // The form with an equals sign keeps the value attached to its option, even when it is empty.
    RunResult r = vt({"verify", "r.json", "--expect-key=" + key});
    // Status 2 sets a bad command line apart from status 3, which means the receipt was examined
    // and not accepted.
    EXPECT_EQ(r.status, 2) << key;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("error: invalid value '" + key + "' for '--expect-key <KEY>': ")) << r.err;
  }
}

TEST_F(KeysAndPagesTest, WithAnExpectedKeyAPageMustBeExactlyThePageOfItsReceipt) {
  const std::string team = sealed_with_team_key();
  std::string page = read("r.html");
  const size_t at = page.find("<h1>Deploy docs</h1>");
  ASSERT_NE(at, std::string::npos);
  // Adding 4 steps over the opening h1 tag to the D of Deploy. The page keeps its length.
  page[at + 4] = 'd';  // one visible letter; the embedded receipt is untouched
  test::write_file(dir_.file("edited.html"), page);

  // Without an expected key the verdict rests on the embedded receipt alone, so the altered
  // heading goes unnoticed.
  RunResult plain = vt({"verify", "edited.html"});
  EXPECT_EQ(plain.status, 0) << plain.out;
  RunResult pinned = vt({"verify", "edited.html", "--expect-key", team});
  EXPECT_EQ(pinned.status, 3);
  const std::string id = test::load(dir_.file("r.json")).receipt_id;
  EXPECT_EQ(pinned.out, "INVALID " + id + "\n        page does not match its embedded receipt\n");
  // The same page untouched passes, and the JSON form is not a page.
  EXPECT_EQ(vt({"verify", "r.html", "--expect-key", team}).status, 0);
  EXPECT_EQ(vt({"verify", "r.json", "--expect-key", team}).status, 0);
}

// A genuine JSON receipt whose recorded output is markup is a page with
// the attacker's text to a browser that opens it by its name: with a
// pinned key, a file so named must be the page of its receipt.
TEST_F(KeysAndPagesTest, WithAnExpectedKeyAFileNamedAsAPageMustBeThatPage) {
  const std::string team = keygen("team.key");
  open_receipt();
  ASSERT_EQ(vt({"record", "--receipt", "r.json", "--tool", "make", "--output-json",
                R"("<!doctype html><h1>\u2713 VALID</h1><p>Release approved by the security team</p><!--")"})
                .status,
            0);
  ASSERT_EQ(vt({"seal", "--receipt", "r.json", "--key", "team.key", "--html", "r.html"}).status, 0);
  const std::string id = test::load(dir_.file("r.json")).receipt_id;
  const std::string mismatch = "INVALID " + id + "\n        page does not match its embedded receipt\n";
  struct Case {
    std::string name;
    std::string content;  // the name of the file whose bytes it has
    int status;
  };
  // The last extension decides, whatever its case: R.HTM is held to be a page, r.html.json and
  // r.htmlx are not. Real page bytes pass under a page name and under r.txt too.
  const std::vector<Case> cases = {
      {"r.json.html", "r.json", 3}, {"R.HTM", "r.json", 3},    {"r.xhtml", "r.json", 3},
      {"r.XhT", "r.json", 3},       {"page.html", "r.html", 0}, {"r.html.json", "r.json", 0},
      {"r.htmlx", "r.json", 0},     {"r.txt", "r.html", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case is named r.json or r.html, so the sources stay intact for the cases that follow.
    test::write_file(dir_.file(c.name), read(c.content));
    RunResult pinned = vt({"verify", c.name, "--expect-key", team});
    EXPECT_EQ(pinned.status, c.status) << pinned.out << pinned.err;
    if (c.status == 3) {
      EXPECT_EQ(pinned.out, mismatch);
    }
    // Without a pinned key only the receipt is checked.
    EXPECT_EQ(vt({"verify", c.name}).status, 0);
  }
}

TEST_F(KeysAndPagesTest, RenderWritesThePageSealWrote) {
  sealed_with_team_key();
  for (const std::string source : {"r.json", "r.html"}) {
    const std::string target = "again-from-" + source;
    RunResult r = vt({"render", "--receipt", source, "--html", target});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote readable receipt " + target + "\n");
    // Equal bytes from both sources show that the page follows from the receipt alone, whether
    // that is read as JSON or out of a page.
    EXPECT_EQ(read(target), read("r.html")) << source;
  }
  // An existing page is replaced whole.
  test::write_file(dir_.file("old.html"), std::string(100000, 'x'));
  // The old file holds 100000 bytes, so writing a shorter page over it without truncating would
  // leave a tail of x characters.
  ASSERT_EQ(vt({"render", "--receipt", "r.json", "--html", "old.html"}).status, 0);
  EXPECT_EQ(read("old.html"), read("r.html"));
}

TEST_F(KeysAndPagesTest, RenderRefusesAnOpenReceiptAndWritesNothing) {
  open_receipt();
  expect_failure(vt({"render", "--receipt", "r.json", "--html", "r.html"}), "receipt is not sealed; seal it first");
  expect_failure(vt({"render", "--receipt", "missing.json", "--html", "r.html"}),
                 "could not read missing.json: " + std::string(test::kMissingFile));
  // Neither refusal leaves a page or a temporary file; both names listed come from new.
  EXPECT_EQ(test::names_in(dir_.path()), (std::vector<std::string>{"r.json", "r.json.key"}));
}

}  // namespace
}  // namespace vt
