#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace vt::integrity {

// What a stored timestamp says, before anyone decides to trust it.
struct TimestampFacts {
  // The token's genTime as YYYY-MM-DDTHH:MM:SSZ; a fraction of a second is
  // rounded up, since the timestamp proves only "no later than".
  std::string time;
  // The common name of the certificate the token carries for its signer,
  // else that certificate's whole subject (RFC 2253 form, UTF-8).
  std::string authority;
};

// Reads a stored TimeStampResp (DER). It must be granted, hold a token with
// one signer and carry that signer's certificate; the reasons are those of
// timestamp_token.h, "the token does not carry its signer's certificate"
// and "the token's time cannot be read".
Result<TimestampFacts> read_timestamp(std::string_view response);

// The certificates of a PEM text, each as DER, in their order. Text outside
// the certificate blocks is ignored, as in bundles of roots. Reasons:
//   "no PEM certificate in it"
//   "a PEM certificate in it cannot be read"
Result<std::vector<std::string>> parse_pem_certificates(std::string_view pem);

// Checks a stored TimeStampResp against the authorities' certificates (DER):
// the self-signed ones are the trust anchors, the others and those the token
// carries may serve as intermediates. The token's signature must verify and
// its signer's certificate chain to an anchor, every certificate valid at
// the token's own genTime (one that has expired since still counts) and the
// signer's holding the timeStamping extended key usage, marked critical and
// alone; its message imprint must be the SHA-256 of `signature`. Revocation
// is not checked: there is nothing to ask offline. The verification report's
// messages:
//   "timestamp is not from a trusted authority"  (also for one that cannot
//                                                 be read at all)
//   "timestamp does not cover the signature"
Status verify_timestamp(std::string_view response, std::string_view signature,
                        const std::vector<std::string>& certificates);

}  // namespace vt::integrity
