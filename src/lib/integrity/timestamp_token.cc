/*
 * Parses a timestamp response and answers questions about its token for the code that requests and
 * verifies timestamps. read_granted_response comes first: it establishes that the token and its
 * TSTInfo are present, and imprint_matches and token_signer use them without testing for null. The
 * TsRespPtr it returns owns everything the other two look at, so it must outlive the pointers
 * taken from it.
 */
#include "integrity/timestamp_token.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include <cstring>
#include <iterator>
#include <string>

namespace vt::integrity {
namespace {

// RFC 3161's PKIStatus names, in the order of their values.
constexpr const char* kStatusNames[] = {"granted", "grantedWithMods", "rejection", "waiting",
                                        "revocationWarning", "revocationNotification"};
// An authority's explanation is shown, but not all of whatever it sent.
constexpr size_t kStatusTextLimit = 200;

std::string status_text(const TS_STATUS_INFO* info) {
  std::string text;
  const STACK_OF(ASN1_UTF8STRING)* lines = TS_STATUS_INFO_get0_text(info);
  // A response without status text gives a null stack, whose count is -1, so the loop does not run
  // and the result is empty.
  for (int i = 0; i < sk_ASN1_UTF8STRING_num(lines); ++i) {
    const ASN1_UTF8STRING* line = sk_ASN1_UTF8STRING_value(lines, i);
    if (!text.empty()) text += "; ";
    text.append(reinterpret_cast<const char*>(ASN1_STRING_get0_data(line)),
                static_cast<size_t>(ASN1_STRING_length(line)));
  }
  if (text.size() > kStatusTextLimit) text = text.substr(0, kStatusTextLimit) + "...";
  return text;
}

}  // namespace

Result<TsRespPtr> read_granted_response(std::string_view der) {
  const auto* start = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* next = start;
  TsRespPtr response(d2i_TS_RESP(nullptr, &next, static_cast<long>(der.size())));
  ERR_clear_error();
  // d2i_TS_RESP moves `next` past what it parsed; stopping short of the end means extra bytes
  // follow the response.
  if (response == nullptr || next != start + der.size()) {
    return Error{ErrorKind::kInvalidInput, "the answer is not a timestamp response"};
  }
  const TS_STATUS_INFO* info = TS_RESP_get_status_info(response.get());
  long status = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(info));
  if (status != TS_STATUS_GRANTED && status != TS_STATUS_GRANTED_WITH_MODS) {
    std::string reason = "the authority did not grant a timestamp: ";
    // The bounds test guards the table lookup: 2 gives "rejection", while 7 lies past the six
    // names and gives "status 7".
    reason += status >= 0 && status < static_cast<long>(std::size(kStatusNames))
                  ? kStatusNames[status]
                  : "status " + std::to_string(status);
    if (std::string text = status_text(info); !text.empty()) reason += " (" + text + ")";
    return Error{ErrorKind::kInvalidInput, std::move(reason)};
  }
  if (TS_RESP_get_token(response.get()) == nullptr || TS_RESP_get_tst_info(response.get()) == nullptr) {
    return Error{ErrorKind::kInvalidInput, "the response holds no timestamp token"};
  }
  return response;
}

bool imprint_matches(const TS_TST_INFO* info, std::string_view digest) {
  // The accessors take non-const pointers but do not change the token.
  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(const_cast<TS_TST_INFO*>(info));
  const X509_ALGOR* algorithm = TS_MSG_IMPRINT_get_algo(imprint);
  const ASN1_OBJECT* oid = nullptr;
  // The algorithm's parameters are not asked for, so an explicit NULL and absent ones are treated
  // alike.
  X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
  const ASN1_OCTET_STRING* hashed = TS_MSG_IMPRINT_get_msg(imprint);
  // The length is compared first, so memcmp reads no further than either buffer goes.
  return OBJ_obj2nid(oid) == NID_sha256 && static_cast<size_t>(ASN1_STRING_length(hashed)) == digest.size() &&
         std::memcmp(ASN1_STRING_get0_data(hashed), digest.data(), digest.size()) == 0;
}

X509* token_signer(TS_RESP* response) {
  PKCS7* token = TS_RESP_get_token(response);
  if (!PKCS7_type_is_signed(token) || sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(token)) != 1) {
    return nullptr;
  }
  // With no certificates of ours, only those the token carries are searched.
  STACK_OF(X509)* signers = PKCS7_get0_signers(token, nullptr, 0);
  ERR_clear_error();
  // A failed search leaves `signers` null; its count is then -1, the result is nullptr, and
  // freeing it does nothing.
  X509* signer = sk_X509_num(signers) == 1 ? sk_X509_value(signers, 0) : nullptr;
  sk_X509_free(signers);  // the stack only; the certificate belongs to the token
  return signer;
}

}  // namespace vt::integrity
