#include "integrity/timestamp_verify.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <chrono>
#include <ctime>
#include <utility>

#include "format/rfc3339.h"
#include "integrity/digest.h"
#include "integrity/openssl_ts_ptr.h"
#include "integrity/timestamp_token.h"

namespace vt::integrity {
namespace {

constexpr const char* kNotTrusted = "timestamp is not from a trusted authority";
constexpr const char* kNotCovering = "timestamp does not cover the signature";

Error invalid(std::string text) { return Error{ErrorKind::kInvalidInput, std::move(text)}; }

// genTime to the second, and whether it had a fraction beyond that second.
struct TokenTime {
  std::chrono::sys_seconds second;
  bool fraction = false;
};

Result<TokenTime> token_time(const TS_TST_INFO* info) {
  const ASN1_GENERALIZEDTIME* time = TS_TST_INFO_get_time(info);
  struct tm parts {};
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
    ERR_clear_error();
    return invalid("the token's time cannot be read");
  }
  namespace chrono = std::chrono;
  chrono::year_month_day date{chrono::year(parts.tm_year + 1900), chrono::month(static_cast<unsigned>(parts.tm_mon + 1)),
                              chrono::day(static_cast<unsigned>(parts.tm_mday))};
  if (!date.ok()) return invalid("the token's time cannot be read");
  TokenTime result;
  result.second = chrono::sys_days(date) + chrono::hours(parts.tm_hour) + chrono::minutes(parts.tm_min) +
                  chrono::seconds(parts.tm_sec);
  // ASN1_TIME_to_tm skips a fraction ("...59.25Z"); any non-zero digit of it
  // puts the instant past the whole second.
  std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                        static_cast<size_t>(ASN1_STRING_length(time)));
  if (size_t dot = text.find('.'); dot != std::string_view::npos) {
    result.fraction = text.find_first_of("123456789", dot) != std::string_view::npos;
  }
  return result;
}

std::string authority_name(X509* certificate) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (index >= 0) {
    unsigned char* utf8 = nullptr;
    int size = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (size > 0) {
      std::string name(reinterpret_cast<const char*>(utf8), static_cast<size_t>(size));
      OPENSSL_free(utf8);
      return name;
    }
    OPENSSL_free(utf8);
  }
  ERR_clear_error();
  BioPtr text(BIO_new(BIO_s_mem()));
  // RFC 2253 form with UTF-8 kept as it is rather than escaped byte by byte.
  if (text == nullptr || X509_NAME_print_ex(text.get(), subject, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
    ERR_clear_error();
    return "";
  }
  BUF_MEM* buffer = nullptr;
  BIO_get_mem_ptr(text.get(), &buffer);
  return std::string(buffer->data, buffer->length);
}

}  // namespace

Result<TimestampFacts> read_timestamp(std::string_view response) {
  auto granted = read_granted_response(response);
  if (!granted.ok()) return std::move(granted).error();
  X509* signer = token_signer(granted.value().get());
  if (signer == nullptr) return invalid("the token does not carry its signer's certificate");
  auto time = token_time(TS_RESP_get_tst_info(granted.value().get()));
  if (!time.ok()) return std::move(time).error();
  // Rounded up: the signature existed no later than genTime, so no earlier
  // second may be shown.
  auto shown = time.value().second + std::chrono::seconds(time.value().fraction ? 1 : 0);
  return TimestampFacts{format::format_rfc3339(shown), authority_name(signer)};
}

Result<std::vector<std::string>> parse_pem_certificates(std::string_view pem) {
  BioPtr input(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (input == nullptr) return Error{ErrorKind::kInternal, "out of memory"};
  std::vector<std::string> certificates;
  for (;;) {
    // Certificates are never encrypted; the empty passphrase keeps OpenSSL
    // from prompting on the terminal should a block claim otherwise.
    X509Ptr certificate(PEM_read_bio_X509(input.get(), nullptr, nullptr, const_cast<char*>("")));
    if (certificate == nullptr) {
      unsigned long last = ERR_peek_last_error();
      ERR_clear_error();
      if (ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE) break;
      return invalid("a PEM certificate in it cannot be read");
    }
    unsigned char* der = nullptr;
    int size = i2d_X509(certificate.get(), &der);
    if (size <= 0) return Error{ErrorKind::kInternal, "out of memory"};
    certificates.emplace_back(reinterpret_cast<const char*>(der), static_cast<size_t>(size));
    OPENSSL_free(der);
  }
  if (certificates.empty()) return invalid("no PEM certificate in it");
  return certificates;
}

Status verify_timestamp(std::string_view response, std::string_view signature,
                        const std::vector<std::string>& certificates) {
  auto granted = read_granted_response(response);
  if (!granted.ok()) return invalid(kNotTrusted);
  TS_RESP* answer = granted.value().get();
  auto time = token_time(TS_RESP_get_tst_info(answer));
  if (!time.ok()) return invalid(kNotTrusted);

  X509StorePtr store(X509_STORE_new());
  if (store == nullptr) return Error{ErrorKind::kInternal, "out of memory"};
  for (const std::string& der : certificates) {
    const auto* next = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr certificate(d2i_X509(nullptr, &next, static_cast<long>(der.size())));
    if (certificate == nullptr || X509_STORE_add_cert(store.get(), certificate.get()) != 1) {
      ERR_clear_error();
      return Error{ErrorKind::kInternal, "a certificate could not be added to the trust store"};
    }
  }
  // Every certificate is judged at the token's time, not today's: an
  // authority's certificate expires long before the timestamps it made
  // stop mattering.
  X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(store.get()),
                             static_cast<time_t>(time.value().second.time_since_epoch().count()));
  // Chain to a self-signed anchor with the timestamping purpose (critical
  // timeStamping as the only extended key usage), the signing-certificate
  // attribute naming the signer, and the signature over the token's content.
  int trusted = TS_RESP_verify_signature(TS_RESP_get_token(answer), nullptr, store.get(), nullptr);
  ERR_clear_error();
  if (trusted != 1) return invalid(kNotTrusted);

  auto digest = sha256_bytes(signature);
  if (!digest.ok()) return std::move(digest).error();
  if (!imprint_matches(TS_RESP_get_tst_info(answer), digest.value())) return invalid(kNotCovering);
  return {};
}

}  // namespace vt::integrity
