/*
 * Exercises the path of a timestamp from request to verdict. A request is built over some bytes
 * and posted to a local test server, where the path chosen picks a good or faulty answer. The
 * answer is then checked against the request, read for its time and authority, and verified
 * against PEM roots. The openssl command line serves as an independent reader, so agreement does
 * not rest on this code alone. Each test starts its own server and temporary directory where it
 * needs them, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "format/rfc3339.h"
#include "integrity/timestamp_request.h"
#include "integrity/timestamp_verify.h"
#include "os/clock.h"
#include "os/http_post.h"
#include "support/local_server.h"
#include "support/temp_dir.h"

namespace vt::integrity {
namespace {

// These 64 bytes, the length of an Ed25519 signature, stand in for one. The timestamp code takes
// them as plain data, so they need not verify under a key.
const std::string kSignature(64, '\x5a');
// One message serves for a broken token signature, an incomplete chain, a foreign root and text
// that is no response. Tests compare it whole, so a change of wording must be made here too.
constexpr const char* kNotTrusted = "timestamp is not from a trusted authority";
constexpr const char* kNotCovering = "timestamp does not cover the signature";

// The standard output of a shell command, and its exit status.
std::pair<int, std::string> shell(const std::string& command) {
  std::string out;
  // Standard error is merged in because openssl may put its diagnostics there, and the tests
  // search them.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  // This is the raw wait status of the shell, not its exit code: on Linux an exit with 1 arrives
  // as 256. Callers may therefore only compare it with zero.
  return {::pclose(pipe), out};
}

// A file that cannot be parsed records a failure and yields an empty list, so the calling test
// goes on without roots instead of stopping.
std::vector<std::string> certificates_in(const std::string& path) {
  auto parsed = parse_pem_certificates(test::read_file(path));
  EXPECT_TRUE(parsed.ok()) << path << ": " << parsed.error().message;
  return parsed.ok() ? parsed.value() : std::vector<std::string>{};
}

// A token as the authority at `path` answers our request for kSignature.
std::string token_from(const test::LocalServer& server, const std::string& path) {
  // EXPECT is used below because ASSERT returns void and cannot stand in a function with a result.
  // A failed fetch gives an empty string, which callers may test for.
  auto token = fetch_timestamp(server.url(path), kSignature, std::chrono::seconds(30));
  EXPECT_TRUE(token.ok()) << token.error().message;
  return token.ok() ? token.value() : "";
}

TEST(TimestampRequestTest, IsWhatTheOpensslCommandLineReads) {
  test::TempDir dir;
  auto request = make_timestamp_request("abc");
  ASSERT_TRUE(request.ok()) << request.error().message;
  test::write_file(dir.file("request.tsq"), request.value().der);
  auto [status, text] = shell("openssl ts -query -in " + dir.file("request.tsq") + " -text");
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Version: 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Hash Algorithm: sha256"), std::string::npos) << text;
  // SHA-256 of "abc", as openssl prints it.
  EXPECT_NE(text.find("ba 78 16 bf 8f 01 cf ea-41 41 40 de 5d ae 22 23"), std::string::npos) << text;
  EXPECT_NE(text.find("Certificate required: yes"), std::string::npos) << text;
  char nonce[32];
  std::snprintf(nonce, sizeof nonce, "%llX", static_cast<unsigned long long>(request.value().nonce));
  // openssl prints whole bytes: a leading zero when the digits are odd.
  std::string printed = nonce;
  // The nonce is formatted without leading zeros, so 0xABC gives the three digits ABC and has to
  // become 0ABC before it is searched for.
  if (printed.size() % 2 == 1) printed.insert(0, "0");
  EXPECT_NE(text.find("Nonce: 0x" + printed), std::string::npos) << text;

  // The same bytes asked for twice must carry different nonces, or an old answer could pass for
  // the answer to a new request.
  auto another = make_timestamp_request("abc");
  ASSERT_TRUE(another.ok());
  EXPECT_NE(another.value().nonce, request.value().nonce);
}

TEST(TimestampRequestTest, AGrantedTokenIsKeptAsReceivedAndVerifiesWithOpenssl) {
  test::LocalServer server;
  test::TempDir dir;
  // The reported time has whole seconds. Without the floor, a start at 10.7 s would count as later
  // than a token stamped 10 s in the same second.
  const auto before = std::chrono::floor<std::chrono::seconds>(os::system_clock().now());
  std::string token = token_from(server, "/tsa");
  ASSERT_FALSE(token.empty());
  test::write_file(dir.file("response.tsr"), token);
  test::write_file(dir.file("signature.bin"), kSignature);
  // openssl gets the stored response, the original bytes and only the root, so the intermediate
  // certificate has to come from the token itself.
  auto [status, text] = shell("openssl ts -verify -in " + dir.file("response.tsr") + " -data " +
                              dir.file("signature.bin") + " -CAfile " + server.file("root.pem"));
  EXPECT_EQ(status, 0) << text;

  auto facts = read_timestamp(token);
  ASSERT_TRUE(facts.ok()) << facts.error().message;
  EXPECT_EQ(facts.value().authority, "Test Timestamps");
  auto time = format::parse_rfc3339(facts.value().time);
  ASSERT_TRUE(time.ok()) << facts.value().time;
  EXPECT_TRUE(std::regex_match(facts.value().time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_GE(time.value(), before);
  // A fraction is rounded up to the next second, so the shown time can run slightly ahead of the
  // clock. The two seconds leave room for that.
  EXPECT_LE(time.value(), os::system_clock().now() + std::chrono::seconds(2));
}

// Each path gives one kind of unusable answer. The message must name the full address as well as
// the reason.
TEST(TimestampRequestTest, RefusesAnswersThatAreNotOurs) {
  test::LocalServer server;
  const std::string context = "could not get a timestamp from ";
  struct Case {
    const char* path;
    std::string reason;
  } cases[] = {
      {"/tsa/other-bytes", "the token does not cover the requested bytes"},
      {"/tsa/wrong-nonce", "the token does not carry the request's nonce"},
      {"/tsa/rejection", "the authority did not grant a timestamp: rejection (Message digest algorithm is not supported.)"},
      {"/tsa/garbage", "the answer is not a timestamp response"},
      {"/status/503", "HTTP status 503"},
      {"/redirect", "HTTP status 302 (redirects are not followed)"},
      {"/big", "the answer is larger than 1048576 bytes"},
      {"/hang", "no answer within 1 second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // One second keeps the hanging case short, and it is also the number its expected reason
    // quotes.
    auto token = fetch_timestamp(server.url(c.path), kSignature, std::chrono::seconds(1));
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().message, context + server.url(c.path) + ": " + c.reason);
  }
}

TEST(TimestampRequestTest, RefusesATokenWhoseSignatureIsBroken) {
  test::LocalServer server;
  // The steps of a fetch are taken singly here, because the check needs the request with its nonce
  // and the test needs the response bytes to alter.
  auto request = make_timestamp_request(kSignature);
  ASSERT_TRUE(request.ok());
  auto answer = os::http_post(server.url("/tsa"), "application/timestamp-query", request.value().der, os::HttpLimits{});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  std::string response = answer.value().body;
  // The untouched response has to pass first. Otherwise the refusal below could have a cause other
  // than the flipped bit.
  ASSERT_TRUE(check_timestamp_response(request.value(), response).ok());
  // The signature value ends the token; its last byte changes nothing else.
  response.back() ^= 1;
  Status checked = check_timestamp_response(request.value(), response);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().message, "the token's signature does not verify with its certificate");
  // The right root is given, so the broken signature alone causes the refusal. Verification
  // reports it in general terms, where the response check names the cause.
  EXPECT_EQ(verify_timestamp(response, kSignature, certificates_in(server.file("root.pem"))).error().message,
            kNotTrusted);
}

TEST(TimestampVerifyTest, TrustsOnlyChainsToTheGivenRoots) {
  test::LocalServer server;
  const std::string with_chain = token_from(server, "/tsa");
  const std::string without_chain = token_from(server, "/tsa/no-chain");
  struct Case {
    const char* name;
    // A reference avoids copying the two tokens. The string made from "garbage" is bound in the
    // braces of the array and lives as long as the array does.
    const std::string& token;
    std::string signature;
    const char* certificates;
    const char* message;  // nullptr: verifies
  } cases[] = {
      {"intermediate from the token", with_chain, kSignature, "root.pem", nullptr},
      {"intermediate from the file", without_chain, kSignature, "chain.pem", nullptr},
      {"intermediate nowhere", without_chain, kSignature, "root.pem", kNotTrusted},
      {"another authority's root", with_chain, kSignature, "other-root.pem", kNotTrusted},
      {"an intermediate is no anchor", with_chain, kSignature, "intermediate.pem", kNotTrusted},
      {"other bytes", with_chain, std::string(64, '\x5b'), "root.pem", kNotCovering},
      {"not a response", "garbage", kSignature, "root.pem", kNotTrusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // chain.pem holds two certificates and so can supply the intermediate that the token without a
    // chain lacks. intermediate.pem alone is refused although it belongs to the right authority,
    // since a chain must end at a given root.
    Status verified = verify_timestamp(c.token, c.signature, certificates_in(server.file(c.certificates)));
    if (c.message == nullptr) {
      EXPECT_TRUE(verified.ok()) << verified.error().message;
    } else {
      ASSERT_FALSE(verified.ok());
      EXPECT_EQ(verified.error().message, c.message);
    }
  }
}

TEST(TimestampVerifyTest, AnAuthorityCertificateExpiredSinceStillCounts) {
  const std::string fixture = std::string(VT_TEST_DATA) + "/tsa-expired/";
  const std::string response = test::read_file(fixture + "response.tsr");
  const std::string signature = test::read_file(fixture + "signature.bin");
  // The certificate is judged at the time the token states, not at the time of the test run, so
  // its later expiry does not undo the timestamp.
  EXPECT_TRUE(verify_timestamp(response, signature, certificates_in(fixture + "root.pem")).ok());

  // The fixture is what it claims: OpenSSL refuses it today and accepts it
  // at its own time.
  const std::string verify = "openssl ts -verify -in " + fixture + "response.tsr -data " + fixture +
                             "signature.bin -CAfile " + fixture + "root.pem";
  auto [today, why] = shell(verify);
  EXPECT_NE(today, 0);
  // The reason is checked too, since a missing file or a wrong option would also give a nonzero
  // status.
  EXPECT_NE(why.find("certificate has expired"), std::string::npos) << why;
  EXPECT_EQ(shell(verify + " -attime 1797464465").first, 0);  // 2026-12-16T23:41:05Z

  // genTime 23:41:04.059 is shown as the next whole second.
  auto facts = read_timestamp(response);
  ASSERT_TRUE(facts.ok()) << facts.error().message;
  EXPECT_EQ(facts.value().time, "2026-12-16T23:41:05Z");
  EXPECT_EQ(facts.value().authority, "Short-Lived Timestamps");
}

TEST(TimestampVerifyTest, ReadsEveryCertificateOfAPemText) {
  test::LocalServer server;
  EXPECT_EQ(certificates_in(server.file("chain.pem")).size(), 2u);
  const std::string root = test::read_file(server.file("root.pem"));
  // Plain text before the block and a private key after it are passed over, leaving one
  // certificate.
  auto with_other_blocks = parse_pem_certificates("roots of the test authority\n" + root +
                                                  test::read_file(server.file("tsa.key")));
  ASSERT_TRUE(with_other_blocks.ok()) << with_other_blocks.error().message;
  EXPECT_EQ(with_other_blocks.value().size(), 1u);

  // Having no certificate block and having an unreadable one are told apart. Half of the root file
  // has lost its end line, and it must count as unreadable, not as absent.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "no PEM certificate in it"},
      {test::read_file(server.file("tsa.key")), "no PEM certificate in it"},
      {"-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", "a PEM certificate in it cannot be read"},
      {root.substr(0, root.size() / 2), "a PEM certificate in it cannot be read"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_pem_certificates(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error().message, c.message) << c.text;
  }
}

}  // namespace
}  // namespace vt::integrity
