// Stored RFC 3161 timestamps, as a bundle hands them to verify. Properties:
// reading fails only with its documented reasons and otherwise gives a
// whole-second RFC 3339 time; checking against a root fails only with the
// report's two messages; a timestamp that checks can also be read.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "format/rfc3339.h"
#include "integrity/timestamp_verify.h"
#include "property.h"

namespace {

using vt::fuzz::require;

std::string read_whole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The root and timestamped bytes of the checked-in expired-authority token,
// so that mutations of it reach the chain and imprint checks.
const std::vector<std::string>& roots() {
  static const std::vector<std::string> certificates = [] {
    auto parsed = vt::integrity::parse_pem_certificates(read_whole(VT_FUZZ_TSA_DIR "/root.pem"));
    require(parsed.ok(), "the fixture's root reads");
    return parsed.value();
  }();
  return certificates;
}

bool is_read_reason(const std::string& message) {
  return message == "the answer is not a timestamp response" ||
         message.rfind("the authority did not grant a timestamp: ", 0) == 0 ||
         message == "the response holds no timestamp token" ||
         message == "the token does not carry its signer's certificate" ||
         message == "the token's time cannot be read";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string signature = read_whole(VT_FUZZ_TSA_DIR "/signature.bin");
  const std::string_view response(reinterpret_cast<const char*>(data), size);

  auto facts = vt::integrity::read_timestamp(response);
  if (facts.ok()) {
    const std::string& time = facts.value().time;
    require(time.size() == 20 && time.back() == 'Z' && vt::format::parse_rfc3339(time).ok(),
            "a timestamp's time is RFC 3339 in whole seconds", time);
  } else {
    require(is_read_reason(facts.error().message), "only the documented reasons", facts.error().message);
  }

  vt::Status verified = vt::integrity::verify_timestamp(response, signature, roots());
  if (verified.ok()) {
    require(facts.ok(), "a timestamp that verifies can be read");
  } else {
    const std::string& message = verified.error().message;
    require(message == "timestamp is not from a trusted authority" || message == "timestamp does not cover the signature",
            "only the report's two messages", message);
  }
  return 0;
}
