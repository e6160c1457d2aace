#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "result.h"

namespace vt::os {

struct HttpLimits {
  // Bounds connecting and the whole exchange alike.
  std::chrono::seconds timeout{30};
  // An answer whose body would be longer is abandoned as it arrives.
  size_t max_body_bytes = 1024 * 1024;
};

struct HttpAnswer {
  long status = 0;  // the HTTP status code, whatever it is
  std::string body;
};

// POSTs `body` with the given Content-Type to an http:// or https:// URL
// through libcurl, which is loaded on the first call rather than linked, so
// that commands that never make a request do not pay for loading it. HTTPS
// checks the server against the system's CA store; proxies come from the
// usual environment variables (http_proxy, https_proxy, no_proxy, ...), as
// libcurl reads them. Redirects are not followed: a 3xx answer is returned
// as it is. Every HTTP status is an answer; only a failed exchange is an
// error, whose message is the reason alone (the caller names the URL):
//   "libcurl could not be loaded: <loader's text>"     kUnsupported
//   "only http and https URLs are supported"           kInvalidInput
//   "no answer within N second(s)"                     kIo
//   "the answer is larger than N bytes"                kIo
//   libcurl's own description, its first word in lower case unless it is
//   an acronym ("SSL certificate problem: ..."), for anything
//   else (a name that does not resolve, a refused connection, a
//   certificate that does not verify)                  kIo
Result<HttpAnswer> http_post(const std::string& url, std::string_view content_type,
                             std::string_view body, const HttpLimits& limits);

}  // namespace vt::os
