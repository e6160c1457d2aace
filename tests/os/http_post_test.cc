/*
 * Runs http_post against a local server and checks what it returns and where it gives up. An
 * answer with any of the tested HTTP statuses counts as success and is handed back, while
 * timeouts, oversized answers, unsupported schemes, bad certificates and refused connections
 * become errors with a fixed kind and wording. Except for the proxy case, no test changes the
 * environment.
 */
#include "os/http_post.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "support/local_server.h"

namespace vt::os {
namespace {

using namespace std::string_literals;

TEST(HttpPostTest, SendsTheBodyWithItsTypeAndKeepsTheAnswer) {
  test::LocalServer server;
  // The s suffix keeps the zero byte; as a plain C string the body would end after its first byte.
  const std::string body = "\x30\x00\xff request bytes"s;
  auto answer = http_post(server.url("/echo"), "application/timestamp-query", body, HttpLimits{});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer.value().status, 200);
  EXPECT_EQ(answer.value().body, "application/timestamp-query\n" + body);

  // An answer of exactly the limit is kept whole.
  HttpLimits exact;
  // This is 2097152 bytes, exactly what the server sends. The default limit of 1048576 refuses the
  // same answer in FailsWithinItsLimits.
  exact.max_body_bytes = 2 * 1024 * 1024;
  auto big = http_post(server.url("/big-unannounced"), "text/plain", "x", exact);
  ASSERT_TRUE(big.ok()) << big.error().message;
  EXPECT_EQ(big.value().body.size(), exact.max_body_bytes);
}

// Error statuses are results, not failures, and a redirect comes back as its own 302 instead of
// the status of its target.
TEST(HttpPostTest, ReturnsEveryStatusAndFollowsNoRedirect) {
  test::LocalServer server;
  struct Case {
    const char* path;
    long status;
  } cases[] = {{"/status/503", 503}, {"/status/404", 404}, {"/redirect", 302}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto answer = http_post(server.url(c.path), "text/plain", "x", HttpLimits{});
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(answer.value().status, c.status);
  }
}

TEST(HttpPostTest, FailsWithinItsLimits) {
  test::LocalServer server;
  HttpLimits one_second;
  one_second.timeout = std::chrono::seconds(1);
  struct Case {
    std::string url;
    HttpLimits limits;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {server.url("/hang"), one_second, ErrorKind::kIo, "no answer within 1 second"},
      {server.url("/big"), HttpLimits{}, ErrorKind::kIo, "the answer is larger than 1048576 bytes"},
      {server.url("/big-unannounced"), HttpLimits{}, ErrorKind::kIo, "the answer is larger than 1048576 bytes"},
      {"file:///etc/passwd", HttpLimits{}, ErrorKind::kInvalidInput, "only http and https URLs are supported"},
      {"ftp://127.0.0.1/", HttpLimits{}, ErrorKind::kInvalidInput, "only http and https URLs are supported"},
  };
  // Each case must also end in time: the hanging one has a timeout of 1 second and so may take
  // less than 6, the extra 5 being slack for slow machines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto start = std::chrono::steady_clock::now();
    auto answer = http_post(c.url, "text/plain", "x", c.limits);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind, c.kind);
    EXPECT_EQ(answer.error().message, c.message);
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.limits.timeout + std::chrono::seconds(5));
  }
}

TEST(HttpPostTest, GoesThroughTheProxyTheEnvironmentNames) {
  test::LocalServer server;
  // A name that never resolves: only the proxy can answer for it.
  ::setenv("http_proxy", server.url("").c_str(), 1);
  auto answer = http_post("http://timestamps.invalid/echo", "text/plain", "x", HttpLimits{});
  ::unsetenv("http_proxy");
  // The variable is already unset here, so a failed assertion, which leaves the test at once,
  // cannot pass the proxy on to later tests.
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer.value().body, "text/plain\nx");
}

TEST(HttpPostTest, ChecksHttpsServersAgainstTheSystemsAuthorities) {
  test::LocalServer server;
  auto answer = http_post(server.https_url("/echo"), "text/plain", "x", HttpLimits{});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind, ErrorKind::kIo);
  // rfind with position 0 can match only at the start, which makes this a prefix check; the rest
  // of the reason comes from the TLS library and may vary.
  EXPECT_EQ(answer.error().message.rfind("SSL certificate problem: ", 0), 0u) << answer.error().message;
}

TEST(HttpPostTest, GivesLibcurlsReasonInLowerCase) {
  // Nothing listens on port 1 of the loopback address.
  auto answer = http_post("http://127.0.0.1:1/", "text/plain", "x", HttpLimits{});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind, ErrorKind::kIo);
  // Only the beginning is fixed, as libcurl may word the remainder differently.
  EXPECT_EQ(answer.error().message.rfind("failed to connect to 127.0.0.1 port 1", 0), 0u) << answer.error().message;
}

}  // namespace
}  // namespace vt::os
