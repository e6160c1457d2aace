#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "result.h"

namespace vt::integrity {

// An RFC 3161 TimeStampReq and what its answer must echo.
struct TimestampRequest {
  std::string der;      // the request as sent
  std::string imprint;  // SHA-256 of the timestamped bytes (32 bytes)
  uint64_t nonce = 0;
};

// Version 1, the SHA-256 of `timestamped` as message imprint, a random
// 64-bit nonce, and certReq set so that the token carries the authority's
// certificate (verifiers need it years later). Fails only when the random
// source or OpenSSL does.
Result<TimestampRequest> make_timestamp_request(std::string_view timestamped);

// Checks that `response`, the DER of a TimeStampResp, answers `request`.
// Whether its authority is to be trusted is not decided here: that is the
// verifier's choice, made with its own roots. Reasons, first failure first:
//   those of a response that is not granted (timestamp_token.h)
//   "the token does not cover the requested bytes"
//   "the token does not carry the request's nonce"
//   "the token does not carry its signer's certificate"
//   "the token's signature does not verify with its certificate"
Status check_timestamp_response(const TimestampRequest& request, std::string_view response);

// The whole exchange: a request for `timestamped` POSTed to `url` as
// application/timestamp-query within `timeout` (a positive number of
// seconds; connecting and the whole exchange) and with an answer of at most
// 1 MiB, no redirect followed, HTTP status 200, and the answer checked as
// above. Returns the answer's DER as received. Every failure is
// "could not get a timestamp from <url>: <reason>", the reason being
// http_post's (os/http_post.h), "HTTP status N" or one of the above.
Result<std::string> fetch_timestamp(const std::string& url, std::string_view timestamped,
                                    std::chrono::seconds timeout);

}  // namespace vt::integrity
