/*
 * Obtains an RFC 3161 timestamp over some bytes from an authority reached by HTTP. fetch_timestamp
 * drives it: make_timestamp_request hashes the bytes, draws a nonce and encodes both, http_post
 * carries the DER, and check_timestamp_response holds the answer against the request. The
 * TimestampRequest links the two halves, so an answer has to be checked with the very object whose
 * DER was sent; another would carry its own nonce. Parsing the response is left to the
 * timestamp_token functions.
 */
#include "integrity/timestamp_request.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>

#include <array>
#include <utility>

#include "integrity/digest.h"
#include "integrity/openssl_ts_ptr.h"
#include "integrity/random.h"
#include "integrity/timestamp_token.h"
#include "os/http_post.h"

namespace vt::integrity {
namespace {

// OpenSSL's error queue belongs to the thread and outlives the failed call, so it is emptied here;
// an entry left behind could be taken for the cause of a later failure.
Error openssl_failure() {
  ERR_clear_error();
  return Error{ErrorKind::kInternal, "OpenSSL could not build a timestamp request"};
}

Error reason(std::string text) { return Error{ErrorKind::kInvalidInput, std::move(text)}; }

// DER of a request with the given fields.
Result<std::string> encode_request(std::string_view imprint, uint64_t nonce) {
  // The TS_ setters below store copies, so these four stay the owners of their objects and free
  // them on every return.
  TsReqPtr request(TS_REQ_new());
  TsMsgImprintPtr message(TS_MSG_IMPRINT_new());
  X509AlgorPtr algorithm(X509_ALGOR_new());
  Asn1IntegerPtr nonce_value(ASN1_INTEGER_new());
  if (request == nullptr || message == nullptr || algorithm == nullptr || nonce_value == nullptr) {
    return openssl_failure();
  }
  // The parameters are an explicit NULL, as the openssl command line and
  // most clients write them; authorities accept both forms.
  bool built = X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) == 1 &&
               TS_MSG_IMPRINT_set_algo(message.get(), algorithm.get()) == 1 &&
               TS_MSG_IMPRINT_set_msg(message.get(), reinterpret_cast<unsigned char*>(const_cast<char*>(imprint.data())),
                                      static_cast<int>(imprint.size())) == 1 &&
               ASN1_INTEGER_set_uint64(nonce_value.get(), nonce) == 1 &&
               TS_REQ_set_version(request.get(), 1) == 1 &&
               TS_REQ_set_msg_imprint(request.get(), message.get()) == 1 &&
               TS_REQ_set_nonce(request.get(), nonce_value.get()) == 1 &&
               TS_REQ_set_cert_req(request.get(), 1) == 1;
  if (!built) return openssl_failure();
  // A null pointer makes i2d_TS_REQ allocate the buffer itself, which is why it is copied and then
  // released with OPENSSL_free.
  unsigned char* der = nullptr;
  int size = i2d_TS_REQ(request.get(), &der);
  if (size <= 0) return openssl_failure();
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

}  // namespace

Result<TimestampRequest> make_timestamp_request(std::string_view timestamped) {
  TimestampRequest request;
  auto imprint = sha256_bytes(timestamped);
  if (!imprint.ok()) return std::move(imprint).error();
  request.imprint = std::move(imprint).value();
  std::array<uint8_t, 8> random;
  VT_RETURN_IF_ERROR(fill_random(random.data(), random.size()));
  // The first random byte ends up most significant: 0x01 then 0x02 gives 0x0102 after two rounds,
  // and eight rounds fill all 64 bits. This relies on the nonce starting at 0.
  for (uint8_t byte : random) request.nonce = (request.nonce << 8) | byte;
  auto der = encode_request(request.imprint, request.nonce);
  if (!der.ok()) return std::move(der).error();
  request.der = std::move(der).value();
  return request;
}

Status check_timestamp_response(const TimestampRequest& request, std::string_view response) {
  auto granted = read_granted_response(response);
  if (!granted.ok()) return std::move(granted).error();
  TS_RESP* answer = granted.value().get();
  const TS_TST_INFO* info = TS_RESP_get_tst_info(answer);
  if (!imprint_matches(info, request.imprint)) return reason("the token does not cover the requested bytes");
  const ASN1_INTEGER* nonce = TS_TST_INFO_get_nonce(info);
  uint64_t echoed = 0;
  // The nonce is optional in a token, hence the null test. The conversion also fails for a
  // negative value or one beyond 64 bits, which cannot be the nonce that was sent.
  if (nonce == nullptr || ASN1_INTEGER_get_uint64(&echoed, nonce) != 1 || echoed != request.nonce) {
    ERR_clear_error();
    return reason("the token does not carry the request's nonce");
  }
  if (token_signer(answer) == nullptr) return reason("the token does not carry its signer's certificate");
  // The signature over the token's content with the key of the certificate
  // it names; whether that certificate is trusted is the verifier's choice.
  int verified = PKCS7_verify(TS_RESP_get_token(answer), nullptr, nullptr, nullptr, nullptr, PKCS7_NOVERIFY);
  ERR_clear_error();
  if (verified != 1) return reason("the token's signature does not verify with its certificate");
  return {};
}

Result<std::string> fetch_timestamp(const std::string& url, std::string_view timestamped,
                                    std::chrono::seconds timeout) {
  const std::string context = "could not get a timestamp from " + url;
  auto request = make_timestamp_request(timestamped);
  if (!request.ok()) return with_context(context, std::move(request).error());
  os::HttpLimits limits;
  limits.timeout = timeout;
  limits.max_body_bytes = 1024 * 1024;
  auto answer = os::http_post(url, "application/timestamp-query", request.value().der, limits);
  if (!answer.ok()) return with_context(context, std::move(answer).error());
  if (answer.value().status != 200) {
    std::string text = "HTTP status " + std::to_string(answer.value().status);
    // Integer division picks out the 3xx class, 302 / 100 being 3.
    if (answer.value().status / 100 == 3) text += " (redirects are not followed)";
    return with_context(context, Error{ErrorKind::kIo, std::move(text)});
  }
  Status checked = check_timestamp_response(request.value(), answer.value().body);
  if (!checked.ok()) return with_context(context, std::move(checked).error());
  return std::move(answer).value().body;
}

}  // namespace vt::integrity
