/*
 * Receipts are created, filled and sealed with freshly generated keys, attested, and then verified
 * from text in both written forms, a bare envelope and a bundle. Most tests change one thing in a
 * good attestation and compare the exact verdict, which also pins the order of the checks. A
 * refused attestation still yields a report with a message, while outer text that is not JSON
 * yields an error and no report. Helpers edit the decoded payload and either keep the old
 * signature or sign again, so that each check can be reached on its own.
 */
#include "integrity/attestation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "format/attestation_json.h"
#include "format/json_reader.h"
#include "integrity/attestation_verify.h"
#include "integrity/base64.h"
#include "integrity/dsse.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "support/fakes.h"

namespace vt::integrity {
namespace {

constexpr const char* kValid = "receipt chain and Ed25519 signature are valid";
// One message covers every fault of form in these tests: a wrong payload, statement or predicate
// type, broken base64 or JSON in the payload, a predicate that is no receipt, and a number of
// signatures the form does not allow.
constexpr const char* kNotAStatement = "attestation is not an in-toto statement of a receipt";
constexpr const char* kBadSignature = "attestation signature does not match the receipt's public key";
constexpr const char* kOtherSubjects = "attestation subjects do not match the receipt";

// Each call makes a new key, so two calls give two different signers.
format::KeyFile new_key() {
  auto key = generate_key_file();
  EXPECT_TRUE(key.ok());
  return std::move(key).value();
}

// A receipt of two events, one of them with an artifact, sealed with `key`.
format::Receipt sealed_with(const format::KeyFile& key, std::string output = "done") {
  auto created = create_receipt({"publish", "ci", "release 1", {}}, {30, true, {}}, test::any_clock());
  format::Receipt receipt = std::move(created).value();
  // Both events carry the output, but only the second has an artifact, so the statement has two
  // subjects: the receipt and site.tar.
  for (int k = 0; k < 2; ++k) {
    NewEvent event;
    event.kind = "command";
    event.tool = "make";
    event.output = output;
    event.exit_code = 0;
    if (k == 1) event.artifacts = {{"site.tar", std::string(64, 'c'), 3}};
    EXPECT_TRUE(append_event(receipt, std::move(event), test::any_clock(), test::no_environment()).ok());
  }
  // Sealing comes after the last append, because the proof has to cover all the events.
  EXPECT_TRUE(seal_receipt(receipt, key, test::any_clock()).ok());
  return receipt;
}

// The payload must still be valid base64 here, since value() is taken without a check.
std::string payload_of(const format::DsseEnvelope& envelope) { return base64_decode(envelope.payload).value(); }

// Replaces the first `from` in the payload with `to`; signs the new payload
// with `signer` when one is given, else keeps the old signature.
void edit_payload(format::DsseEnvelope& envelope, const std::string& from, const std::string& to,
                  const format::KeyFile* signer) {
  std::string payload = payload_of(envelope);
  const size_t at = payload.find(from);
  // A fatal assertion leaves only this helper, not the test that called it. Callers that must not
  // go on have to ask HasFatalFailure.
  ASSERT_NE(at, std::string::npos) << from;
  payload.replace(at, from.size(), to);
  if (signer == nullptr) {
    envelope.payload = base64_encode(payload);
    return;
  }
  // The payload type and keyid are carried over from the old envelope, so a different signer still
  // appears under the old keyid. Passing the same text as from and to signs an unchanged payload
  // with another key.
  auto signed_again = sign_envelope(payload, envelope.payload_type, signing_key_from_key_file(*signer).value(),
                                    envelope.signatures[0].keyid);
  ASSERT_TRUE(signed_again.ok());
  envelope = std::move(signed_again).value();
}

// The same envelope as an envelope file and as a bundle file.
struct Forms {
  std::string envelope;
  std::string bundle;
};

Forms forms_of(const Attestation& attestation) { return {envelope_file_text(attestation), bundle_file_text(attestation)}; }

class AttestationTest : public ::testing::Test {
 protected:
  // The key, receipt and attestation are made anew for each test, so a test may change them
  // freely. A fatal failure here keeps the test body from running.
  void SetUp() override {
    key_ = new_key();
    receipt_ = sealed_with(key_);
    auto made = attest_sealed_receipt(receipt_, key_);
    ASSERT_TRUE(made.ok()) << made.error().message;
    attestation_ = std::move(made).value();
  }

  // An empty key list sets no expectation about the signer. ASSERT cannot be used in a function
  // that returns a value, so a reading error is recorded as a failure and an empty report is
  // returned, which spares the caller from taking a value that is not there.
  VerificationReport verify(std::string text, std::vector<std::string> keys = {}) {
    auto report = verify_attestation_text(std::move(text), keys);
    EXPECT_TRUE(report.ok()) << report.error().message;
    return report.ok() ? report.value() : VerificationReport{};
  }

  format::KeyFile key_;
  format::Receipt receipt_;
  Attestation attestation_;
};

TEST_F(AttestationTest, BothFormsVerifyAndDescribeTheReceipt) {
  const Forms forms = forms_of(attestation_);
  for (const std::string& text : {forms.envelope, forms.bundle}) {
    SCOPED_TRACE(text.substr(0, 20));
    ASSERT_TRUE(text.ends_with("}\n"));
    // The first line feed is also the last character, so the whole JSON stands on one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    VerificationReport report = verify(text);
    EXPECT_TRUE(report.valid);
    EXPECT_TRUE(report.chain_valid);
    EXPECT_TRUE(report.signature_valid);
    EXPECT_EQ(report.receipt_id, receipt_.receipt_id);
    EXPECT_EQ(report.event_count, 2u);
    EXPECT_EQ(report.bundle_sha256, receipt_.proof->bundle_sha256);
    EXPECT_EQ(report.message, kValid);
    // Naming the receipt's own key as the expected one must not change the verdict.
    EXPECT_TRUE(verify(text, {receipt_.proof->public_key}).valid);
  }
  // The keyid names the receipt's key, as the bundle's hint does.
  auto hint = ed25519_key_hint(base64_decode(receipt_.proof->public_key).value());
  EXPECT_EQ(attestation_.key_hint, hint.value());
  EXPECT_EQ(attestation_.envelope.signatures[0].keyid, hint.value());
  EXPECT_NE(forms.bundle.find("\"hint\":\"" + hint.value() + "\""), std::string::npos);
}

TEST_F(AttestationTest, TamperingIsReportedByTheFirstCheckItFails) {
  const format::KeyFile other = new_key();
  // A complete receipt by the second key, valid in itself, so that only the list of expected keys
  // can refuse it.
  const format::Receipt other_receipt = sealed_with(other);
  struct Row {
    const char* name;
    std::function<void(format::DsseEnvelope&)> tamper;
    std::vector<std::string> expected_keys;
    const char* envelope_message;
    const char* bundle_message;
  };
  // Faults of form are reported first, then the signature, then the subjects or the receipt's own
  // checks. A changed payloadType also breaks the signature, yet the form is what gets reported.
  // Subjects stand before the predicate, so replacing the first "site.tar" changes the subject and
  // leaves the receipt's artifact alone. Editing "publish" changes the receipt but not its stored
  // digest, so the subjects still match and the digest check fails. Expecting the other key does
  // not help it, because the signature must match the key inside the receipt.
  const Row rows[] = {
      {"one byte of the payload", [&](auto& e) { edit_payload(e, "\"publish\"", "\"publisH\"", nullptr); }, {},
       kBadSignature, kBadSignature},
      {"one byte of the signature",
       [&](auto& e) {
         // Flipping one bit of the decoded bytes and encoding them again keeps the base64 and the
         // length valid, so the row reaches the signature check instead of failing on form.
         std::string sig = base64_decode(e.signatures[0].sig).value();
         sig[10] ^= 1;
         e.signatures[0].sig = base64_encode(sig);
       },
       {}, kBadSignature, kBadSignature},
      {"payloadType", [&](auto& e) { e.payload_type = "application/json"; }, {}, kNotAStatement, kNotAStatement},
      {"a subject, signed again", [&](auto& e) { edit_payload(e, "\"site.tar\"", "\"site.zip\"", &key_); }, {},
       kOtherSubjects, kOtherSubjects},
      {"the receipt inside, signed again", [&](auto& e) { edit_payload(e, "\"publish\"", "\"publisH\"", &key_); }, {},
       "bundle digest does not match signed contents", "bundle digest does not match signed contents"},
      {"predicateType, signed again",
       [&](auto& e) { edit_payload(e, "\"predicateType\":\"https://vouchtrail.dev/receipt/v1\"",
                                   "\"predicateType\":\"https://vouchtrail.dev/receipt/v2\"", &key_); },
       {}, kNotAStatement, kNotAStatement},
      {"statement type, signed again",
       [&](auto& e) { edit_payload(e, "in-toto.io/Statement/v1", "in-toto.io/Statement/v0.1", &key_); }, {},
       kNotAStatement, kNotAStatement},
      {"signed by another key", [&](auto& e) { edit_payload(e, "\"publish\"", "\"publish\"", &other); }, {},
       kBadSignature, kBadSignature},
      {"signed by another key that is expected",
       [&](auto& e) { edit_payload(e, "\"publish\"", "\"publish\"", &other); }, {other.public_key}, kBadSignature,
       kBadSignature},
      {"the receipt sealed and signed by another key, another key expected",
       [&](auto& e) { e = attest_sealed_receipt(other_receipt, other).value().envelope; }, {key_.public_key},
       "public key is not an expected key", "public key is not an expected key"},
      {"payload not base64", [&](auto& e) { e.payload.insert(8, "!"); }, {}, kNotAStatement, kNotAStatement},
      {"signature not base64", [&](auto& e) { e.signatures[0].sig.insert(4, "*"); }, {}, kNotAStatement,
       kNotAStatement},
      {"payload not JSON", [&](auto& e) { e.payload = base64_encode("{\"_type\":"); }, {}, kNotAStatement,
       kNotAStatement},
      {"predicate not a receipt", [&](auto& e) { edit_payload(e, "\"chain_head\"", "\"chain_tail\"", &key_); }, {},
       kNotAStatement, kNotAStatement},
      {"no signature", [&](auto& e) { e.signatures.clear(); }, {}, kNotAStatement, kNotAStatement},
      // DSSE: any one signature by the key will do; a bundle holds one.
      {"a second signature",
       [&](auto& e) { e.signatures.insert(e.signatures.begin(), {"", base64_encode(std::string(64, '\1'))}); }, {},
       kValid, kNotAStatement},
      {"two bad signatures",
       [&](auto& e) {
         // An Ed25519 signature is 64 bytes long, so these have the right size and fail by value.
         // The envelope tries both and finds no match, while the bundle is refused for holding
         // two.
         e.signatures = {{"", base64_encode(std::string(64, '\1'))}, {"", base64_encode(std::string(64, '\2'))}};
       },
       {}, kBadSignature, kNotAStatement},
      // Hints decide nothing, and base64 may come URL-safe and unpadded.
      {"another keyid", [&](auto& e) { e.signatures[0].keyid = "someone else"; }, {}, kValid, kValid},
      {"URL-safe base64 without padding",
       [&](auto& e) {
         // Both texts are changed in place through the pointers. A 64-byte signature takes 88
         // base64 characters ending in "==", so at least that one really loses its padding, down
         // to 86.
         for (std::string* text : {&e.payload, &e.signatures[0].sig}) {
           while (text->ends_with("=")) text->pop_back();
           for (char& c : *text) c = c == '+' ? '-' : c == '/' ? '_' : c;
         }
       },
       {}, kValid, kValid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh copy, so changes do not add up. Only the envelope is replaced;
    // the attestation's key_hint stays, even where another key has signed.
    Attestation tampered = attestation_;
    row.tamper(tampered.envelope);
    // A failed edit leaves the envelope as it was, and the verdicts below would then be about the
    // wrong content.
    if (::testing::Test::HasFatalFailure()) return;
    const Forms forms = forms_of(tampered);
    EXPECT_EQ(verify(forms.envelope, row.expected_keys).message, row.envelope_message);
    EXPECT_EQ(verify(forms.bundle, row.expected_keys).message, row.bundle_message);
  }
}

TEST_F(AttestationTest, BundleMediaTypesOfTheSameContentAreAcceptedOthersNot) {
  std::string bundle = bundle_file_text(attestation_);
  const std::string v03(format::kBundleMediaType);
  // The position is found once and stays right for each row, because each replaces the text in its
  // own copy. The media type lies outside the signed payload, so the signature remains good and
  // the type alone decides.
  const size_t at = bundle.find(v03);
  ASSERT_NE(at, std::string::npos);
  struct Row {
    const char* media_type;
    const char* message;
  };
  const Row rows[] = {
      {"application/vnd.dev.sigstore.bundle+json;version=0.1", kValid},
      {"application/vnd.dev.sigstore.bundle+json;version=0.2", kValid},
      {"application/vnd.dev.sigstore.bundle+json;version=0.3", kValid},
      {"application/vnd.dev.sigstore.bundle.v0.4+json", kNotAStatement},
      {"application/json", kNotAStatement},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.media_type);
    std::string text = bundle;
    text.replace(at, v03.size(), row.media_type);
    EXPECT_EQ(verify(text).message, row.message);
  }
}

TEST_F(AttestationTest, AReportBeforeThePredicateIsReadNamesNoReceipt) {
  Attestation tampered = attestation_;
  tampered.envelope.payload_type = "text/plain";
  VerificationReport report = verify(envelope_file_text(tampered));
  EXPECT_FALSE(report.valid);
  // With a wrong payload type the predicate is not read, so there is no receipt to name and no
  // events to count.
  EXPECT_EQ(report.receipt_id, std::nullopt);
  EXPECT_EQ(report.event_count, 0u);
  // Once it is read, the report names it, as a receipt's does.
  edit_payload(tampered.envelope, "\"publish\"", "\"publisH\"", nullptr);
  // With the right type restored, the form passes and the old signature over the edited payload
  // becomes the first fault.
  tampered.envelope.payload_type = std::string(format::kInTotoPayloadType);
  report = verify(envelope_file_text(tampered));
  EXPECT_EQ(report.message, kBadSignature);
  EXPECT_EQ(report.receipt_id, receipt_.receipt_id);
  EXPECT_EQ(report.event_count, 2u);
  // The chain is not reported as valid once the signature has failed.
  EXPECT_FALSE(report.chain_valid);
}

TEST_F(AttestationTest, TextThatIsNotJsonIsAReadingError) {
  // The text breaks off after the comma at column 17. A payload whose decoded content is broken
  // JSON is different: the outer text can be read, so that gives a report.
  auto report = verify_attestation_text(R"({"payload":"abc",)", {});
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().message, "invalid attestation JSON: EOF while parsing a value at line 1 column 17");
}

// A receipt may nest event values as deep as its own reading allows; its
// statement, one level deeper, must still be read.
TEST(AttestationNestingTest, AReceiptNestedAsDeepAsAReceiptMayBeVerifies) {
  const format::KeyFile key = new_key();
  format::JsonValue deep = "bottom";
  // Each pass wraps the value in one more array: two passes give [["bottom"]]. The loop ends
  // exactly at the deepest nesting an event value may have.
  for (int level = 0; level < format::kMaxEventValueNesting; ++level) deep = format::JsonArray{deep};
  auto created = create_receipt({"publish", "ci", "release 1", {}}, {30, true, {}}, test::any_clock());
  format::Receipt nested = std::move(created).value();
  NewEvent event;
  event.kind = "tool";
  event.tool = "make";
  event.output = deep;
  ASSERT_TRUE(append_event(nested, std::move(event), test::any_clock(), test::no_environment()).ok());
  ASSERT_TRUE(seal_receipt(nested, key, test::any_clock()).ok());
  // The receipt has to verify by itself first, so that a later failure can only come from
  // attesting it or reading the statement.
  ASSERT_TRUE(verify_receipt(nested).valid);
  auto attestation = attest_sealed_receipt(nested, key);
  ASSERT_TRUE(attestation.ok());
  auto report = verify_attestation_text(envelope_file_text(attestation.value()), {});
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report.value().message, kValid);
}

// A payload past what the signature check holds in one piece is checked
// as it goes by, with the same verdict.
TEST(AttestationLargeTest, LargeReceiptVerifies) {
  const format::KeyFile key = new_key();
  // The output alone is as long as the hold limit and appears in both events, so the payload is
  // more than twice that limit.
  const format::Receipt receipt = sealed_with(key, std::string(Ed25519Verifier::kHoldUpTo, 'o'));
  auto attestation = attest_sealed_receipt(receipt, key);
  ASSERT_TRUE(attestation.ok());
  auto report = verify_attestation_text(bundle_file_text(attestation.value()), {});
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report.value().message, kValid);
  // The signature is kept, so the large payload must now be refused, which shows that the check
  // made in passing really covers the content.
  edit_payload(attestation.value().envelope, "\"publish\"", "\"publisH\"", nullptr);
  report = verify_attestation_text(bundle_file_text(attestation.value()), {});
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report.value().message, kBadSignature);
}

}  // namespace
}  // namespace vt::integrity
