// RFC 3161 timestamps in Sigstore bundles through the built program: seal
// and attest ask a local test authority, verify checks the tokens against
// the roots it is given.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "format/records.h"
#include "main/e2e_util.h"
#include "support/local_server.h"

namespace vt {
namespace {

using test::RunResult;
using test::kNotice;

// Expected both for a sound token under the wrong root and for bytes that are no token at all.
constexpr const char* kNotTrusted = "timestamp is not from a trusted authority";

// A directory with a receipt r.json of one event, and a local authority.
class TimestampCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { make_receipt("r.json"); }

  // Makes an open receipt with one event, ready to seal. Its key lies beside it under the default
  // name, so the tests need no --key, and a second receipt gets a key and id of its own.
  void make_receipt(const std::string& name) {
    ASSERT_EQ(vt({"new", "--out", name, "--actor", "ci", "--authorization", "t", "--summary", "publish"}).status, 0);
    ASSERT_EQ(vt({"record", "--receipt", name, "--tool", "build"}).status, 0);
  }

  RunResult vt(const std::vector<std::string>& args) { return test::run_vouchtrail_in(dir_, args); }

  std::string path(const std::string& name) const { return dir_.file(name); }
  std::string read(const std::string& name) const { return test::read_file(dir_.file(name)); }
  // Read from the file on each call, which works while the receipt is open and after it is sealed.
  std::string id() const { return test::load(path("r.json")).receipt_id; }

  // The report lines of a valid bundle of r.json with one timestamp.
  std::string valid_report(const std::string& timestamp_line) const {
    // The timestamp line goes between the id and the event count and must bring its own indent and
    // line break.
    return "VALID  " + id() + "\n" + timestamp_line +
           "       1 events \u00b7 chain and Ed25519 signature verified offline\n" + kNotice;
  }

  test::TempDir dir_;
  test::LocalServer authority_;
};

// A report with each RFC 3339 time in it replaced by T.
std::string times_hidden(const std::string& report) {
  // Matches UTC times in whole seconds, the form the reports use. "timestamp 2026-12-16T23:41:05Z"
  // becomes "timestamp T", so the rest of a report can be compared exactly although the time
  // differs from run to run.
  return std::regex_replace(report, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"), "T");
}

TEST_F(TimestampCommandTest, SealedBundleCarriesATimestampThatVerifyTrustsWithTheRoot) {
  RunResult sealed = vt({"seal", "--receipt", "r.json", "--intoto", "r.intoto.jsonl", "--sigstore-bundle",
                         "r.sigstore.json", "--timestamp-url", authority_.url("/tsa")});
  ASSERT_EQ(sealed.status, 0) << sealed.err;
  // The timestamp gets no line of its own, and the sealing is reported last, after the files made
  // from it.
  EXPECT_EQ(sealed.out,
            "Wrote in-toto attestation r.intoto.jsonl\nWrote Sigstore bundle r.sigstore.json\n"
            "Sealed r.json \u00b7 1 events\n");
  const std::string root = authority_.file("root.pem");

  // Without a root the timestamp is shown but marked as not checked, and it does not affect the
  // verdict.
  RunResult unchecked = vt({"verify", "r.sigstore.json"});
  EXPECT_EQ(unchecked.status, 0);
  EXPECT_EQ(times_hidden(unchecked.out), valid_report("       timestamp T \u00b7 Test Timestamps (not checked)\n"));
  RunResult trusted = vt({"verify", "r.sigstore.json", "--tsa-cert", root});
  EXPECT_EQ(trusted.status, 0);
  EXPECT_EQ(times_hidden(trusted.out), valid_report("       timestamp T \u00b7 Test Timestamps (trusted)\n"));
  // Repeated and several certificates to a file: any root may vouch.
  EXPECT_EQ(vt({"verify", "r.sigstore.json", "--tsa-cert", authority_.file("other-root.pem"), "--tsa-cert",
                authority_.file("chain.pem")})
                .status,
            0);

  const std::string json = vt({"verify", "--json", "r.sigstore.json", "--tsa-cert", root}).out;
  // The timestamps member comes last in the report, after the message. The pattern is anchored at
  // the end, so anything added behind it would fail here.
  EXPECT_TRUE(std::regex_search(
      json, std::regex(R"(,"message":"[^"]*","timestamps":\[\{"time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ",)"
                       R"("authority":"Test Timestamps","trusted":true\}\]\}\n$)")))
      << json;
  // In JSON a timestamp that was not checked is reported as not trusted; there is no third value
  // for it.
  EXPECT_NE(vt({"verify", "--json", "r.sigstore.json"}).out.find("\"trusted\":false}]}"), std::string::npos);
  // Files that cannot hold a timestamp report as before, and fail when one
  // is required.
  for (const char* name : {"r.intoto.jsonl", "r.json"}) {
    SCOPED_TRACE(name);
    // The member is left out altogether, not written as an empty list, so reports on these files
    // keep their form.
    EXPECT_EQ(vt({"verify", "--json", name}).out.find("timestamps"), std::string::npos);
    // Giving a root makes a trusted timestamp a requirement. The same files are valid without the
    // option.
    RunResult required = vt({"verify", name, "--tsa-cert", root});
    EXPECT_EQ(required.status, 3);
    EXPECT_EQ(required.out, "INVALID " + id() + "\n        no timestamp from a trusted authority\n");
  }
}

TEST_F(TimestampCommandTest, VerifyRefusesTimestampsItCannotTrust) {
  ASSERT_EQ(vt({"seal", "--receipt", "r.json", "--sigstore-bundle", "r.sigstore.json", "--timestamp-url",
                authority_.url("/tsa")})
                .status,
            0);
  // A second receipt with its own signature, sealed without a timestamp. Its bundle is the base
  // into which foreign timestamp data is inserted below.
  make_receipt("other.json");
  ASSERT_EQ(vt({"seal", "--receipt", "other.json", "--sigstore-bundle", "plain.json"}).status, 0);
  const std::string stamped = read("r.sigstore.json");
  const std::string plain = read("plain.json");
  const std::string material = "\"tlogEntries\":[]";
  // Cuts out what stands between the empty log entries and the brace that closes the material. The
  // cut starts with the comma before the timestamp data, so it can be inserted at the same place
  // in another bundle.
  const std::string token = stamped.substr(stamped.find(material) + material.size(),
                                           stamped.find("},\"dsseEnvelope\"") - stamped.find(material) - material.size());
  // The added text must begin with a comma, because it goes right behind an existing member.
  auto with_material = [&](const std::string& added) {
    std::string bundle = plain;
    bundle.insert(bundle.find(material) + material.size(), added);
    return bundle;
  };
  // A genuine token, but made for the signature of the first receipt. The authority is trusted
  // here, so the refusal rests on the token not matching this bundle's signature.
  test::write_file(path("moved.json"), with_material(token));
  test::write_file(path("garbage.json"),
                   with_material(",\"timestampVerificationData\":{\"rfc3161Timestamps\":[{\"signedTimestamp\":\"AAAA\"}]}"));
  // An object stands where the garbage bundle has a list. This breaks the form of the bundle
  // itself, so the whole attestation is refused and not just its timestamp.
  test::write_file(path("malformed.json"),
                   with_material(",\"timestampVerificationData\":{\"rfc3161Timestamps\":{\"signedTimestamp\":\"AAAA\"}}"));

  struct Case {
    const char* file;
    const char* root;  // nullptr: no --tsa-cert
    const char* message;
  } cases[] = {
      {"r.sigstore.json", "other-root.pem", kNotTrusted},
      {"r.sigstore.json", "intermediate.pem", kNotTrusted},
      {"plain.json", "root.pem", "no timestamp from a trusted authority"},
      {"moved.json", "root.pem", "timestamp does not cover the signature"},
      {"garbage.json", "root.pem", kNotTrusted},
      {"garbage.json", nullptr, kNotTrusted},
      {"malformed.json", nullptr, "attestation is not an in-toto statement of a receipt"},
  };
  // The garbage token fails even without a root, whereas a readable token would pass as not
  // checked. The certificate in intermediate.pem is not accepted as a root when it is the only one
  // given.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.root ? c.root : "-"));
    std::vector<std::string> args = {"verify", c.file};
    if (c.root != nullptr) args.insert(args.end(), {"--tsa-cert", authority_.file(c.root)});
    RunResult r = vt(args);
    EXPECT_EQ(r.status, 3) << r.err;
    // Skips the first line, which holds the id and so differs between the two receipts, and
    // compares all that follows.
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), std::string("        ") + c.message + "\n");
  }
  // The verifier's certificate files are read once, before any file is
  // checked: one that cannot be read fails the command, however many files.
  test::write_file(path("empty.pem"), "");
  for (const std::vector<std::string>& files :
       std::vector<std::vector<std::string>>{{"r.sigstore.json"}, {"r.sigstore.json", "plain.json"}}) {
    std::vector<std::string> args = {"verify"};
    args.insert(args.end(), files.begin(), files.end());
    // Copied before either certificate option is added, so each command names just one certificate
    // file.
    std::vector<std::string> empty = args;
    empty.insert(empty.end(), {"--tsa-cert", "empty.pem"});
    test::expect_failure(vt(empty), "invalid TSA certificates empty.pem: no PEM certificate in it");
    args.insert(args.end(), {"--tsa-cert", "missing.pem"});
    test::expect_failure(vt(args), std::string("could not read TSA certificates missing.pem: ") + test::kMissingFile);
  }
  // Several files: each one's timestamps under its verdict.
  RunResult both = vt({"verify", "r.sigstore.json", "plain.json", "--tsa-cert", authority_.file("root.pem")});
  // One invalid file is enough for status 3, though the other is valid.
  EXPECT_EQ(both.status, 3);
  // With several files each verdict follows a line with the file's name. The notice appears once
  // after the last verdict, and the counts close the report.
  EXPECT_EQ(times_hidden(both.out), "r.sigstore.json\nVALID  " + id() +
                                        "\n       timestamp T \u00b7 Test Timestamps (trusted)\n"
                                        "       1 events \u00b7 chain and Ed25519 signature verified offline\n"
                                        "plain.json\nINVALID " + test::load(path("other.json")).receipt_id +
                                        "\n        no timestamp from a trusted authority\n" + kNotice +
                                        "1 valid, 1 invalid, 0 unreadable\n");
}

TEST_F(TimestampCommandTest, WithoutATimestampTheReceiptIsSealedAndOnlyTheBundleIsMissing) {
  // An authority that never answers: the time limit holds.
  const std::string silent = authority_.url("/hang");
  // The timestamp is needed only for the bundle, so the other outputs are still written. A limit
  // of one second keeps the test short.
  RunResult sealed = vt({"seal", "--receipt", "r.json", "--html", "r.html", "--intoto", "r.intoto.jsonl",
                         "--sigstore-bundle", "r.sigstore.json", "--timestamp-url", silent, "--timestamp-timeout", "1"});
  EXPECT_EQ(sealed.status, 1);
  // The closing line about the sealing is absent because the command fails, although the receipt
  // on disk is sealed by then.
  EXPECT_EQ(sealed.out, "Wrote readable receipt r.html\nWrote in-toto attestation r.intoto.jsonl\n");
  EXPECT_EQ(sealed.err, "error: could not get a timestamp from " + silent + ": no answer within 1 second\n");
  EXPECT_EQ(test::load(path("r.json")).state, format::ReceiptState::kSealed);
  EXPECT_EQ(vt({"verify", "r.intoto.jsonl"}).status, 0);
  // A bundle is not written without the timestamp that was asked for.
  EXPECT_FALSE(test::file_exists(path("r.sigstore.json")));

  // attest asks again later; every answer that is not a timestamp of our
  // request is refused, and nothing is written.
  struct Case {
    const char* path;
    // Follows the common start of the message, which names the address that was asked.
    const char* reason;
  } cases[] = {
      {"/tsa/other-bytes", "the token does not cover the requested bytes"},
      {"/tsa/wrong-nonce", "the token does not carry the request's nonce"},
      {"/tsa/rejection", "the authority did not grant a timestamp: rejection (Message digest algorithm is not supported.)"},
      {"/tsa/garbage", "the answer is not a timestamp response"},
      {"/status/500", "HTTP status 500"},
      {"/big", "the answer is larger than 1048576 bytes"},
  };
  // The receipt was sealed above and stays so, which lets attest be tried again for each answer. A
  // refusal leaves nothing that could disturb the next row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    test::expect_failure(vt({"attest", "--receipt", "r.json", "--sigstore-bundle", "r.sigstore.json",
                             "--timestamp-url", authority_.url(c.path)}),
                         "could not get a timestamp from " + authority_.url(c.path) + ": " + c.reason);
    EXPECT_FALSE(test::file_exists(path("r.sigstore.json")));
  }
  // The earlier failures do no lasting harm: a good answer now gives the bundle that sealing could
  // not, and it verifies against the root.
  RunResult attested = vt({"attest", "--receipt", "r.json", "--sigstore-bundle", "r.sigstore.json",
                           "--timestamp-url", authority_.url("/tsa")});
  ASSERT_EQ(attested.status, 0) << attested.err;
  EXPECT_EQ(attested.out, "Wrote Sigstore bundle r.sigstore.json\n");
  EXPECT_EQ(vt({"verify", "r.sigstore.json", "--tsa-cert", authority_.file("root.pem")}).status, 0);
}

TEST_F(TimestampCommandTest, TimestampOptionsNeedABundle) {
  const std::string before = read("r.json");
  // The first two rows ask for a timestamp with no bundle to hold it, the third gives an address
  // that is not a web one, and the fourth a time limit of zero. All are usage errors, with status
  // 2 and nothing on standard output.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"seal", "--receipt", "r.json", "--intoto", "e.jsonl", "--timestamp-url", authority_.url("/tsa")},
           {"attest", "--receipt", "r.json", "--intoto", "e.jsonl", "--timestamp-url", authority_.url("/tsa")},
           {"seal", "--receipt", "r.json", "--sigstore-bundle", "b.json", "--timestamp-url", "file:///etc/passwd"},
           {"seal", "--receipt", "r.json", "--sigstore-bundle", "b.json", "--timestamp-url", authority_.url("/tsa"),
            "--timestamp-timeout", "0"}}) {
    SCOPED_TRACE(args.back());
    RunResult r = vt(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
  }
  // The options are refused as a usage error, so nothing needs to listen at this address.
  EXPECT_NE(vt({"seal", "--receipt", "r.json", "--timestamp-url", "http://127.0.0.1:1/"})
                .err.find("--timestamp-url can only be used with --sigstore-bundle"),
            std::string::npos);
  // An unchanged receipt shows that the options are checked before any sealing begins.
  EXPECT_EQ(read("r.json"), before);
  EXPECT_FALSE(test::file_exists(path("e.jsonl")));
}

// For the bundle to stay trusted, the authority's certificate has to be judged at the time the
// token states and not at the time the test runs.
TEST(TimestampFixtureTest, AnAuthorityCertificateExpiredSinceStillVouchesForItsTimestamp) {
  // The bundle and its root are stored files, so the timestamp is the same on every run and can be
  // compared without hiding it.
  const std::string fixture = std::string(VT_TEST_DATA) + "/tsa-expired/";
  RunResult r = test::run_vouchtrail({"verify", fixture + "bundle.json", "--tsa-cert", fixture + "root.pem"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\n       timestamp 2026-12-16T23:41:05Z \u00b7 Short-Lived Timestamps (trusted)\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace vt
