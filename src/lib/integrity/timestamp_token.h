#pragma once

#include <openssl/ts.h>
#include <openssl/x509.h>

#include <string>
#include <string_view>

#include "integrity/openssl_ts_ptr.h"
#include "result.h"

// What the timestamp units share: reading an RFC 3161 TimeStampResp and the
// parts of its token they look at. Only the timestamp units include this.
namespace vt::integrity {

// The DER of a TimeStampResp, all of it and nothing after it, whose status
// is granted (or granted with modifications) and which holds a token.
// Reasons:
//   "the answer is not a timestamp response"
//   "the authority did not grant a timestamp: <status>[ (<its text>)]"
//   "the response holds no timestamp token"
Result<TsRespPtr> read_granted_response(std::string_view der);

// Whether the token's message imprint is SHA-256 with exactly `digest`.
bool imprint_matches(const TS_TST_INFO* info, std::string_view digest);

// The one certificate the token carries for its one signer, owned by the
// response; nullptr when there is not exactly one signer or the token does
// not carry its certificate.
X509* token_signer(TS_RESP* response);

}  // namespace vt::integrity
