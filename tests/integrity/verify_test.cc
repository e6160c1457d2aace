/*
 * Seals small receipts, tampers with copies of them and checks which fault verification reports. A
 * receipt can be verified as a decoded object, as text or as a file, and the tests compare the
 * JSON reports of these ways so that they cannot drift apart. The fixture seals a new two-event
 * receipt for each test, and tests that need a second signer generate another key. Expected
 * messages also pin the order of the checks, because a receipt with several faults is reported by
 * the first one found.
 */
#include "integrity/verify.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "integrity/base64.h"
#include "integrity/digest.h"
#include "integrity/ed25519.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "format/receipt_file.h"
#include "format/record_json.h"
#include "support/ed25519_keys.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace vt::integrity {
namespace {

using format::JsonObject;

// A sealed receipt of two events with `output` each.
format::Receipt sealed_receipt(const format::JsonValue& output) {
  auto created = create_receipt({"publish", "ci", "release 1", {}}, {30, true, {}}, test::any_clock());
  format::Receipt receipt = std::move(created).value();
  // Two events give the chain a link between events, and every event count expected below is 2
  // because of this list.
  for (const char* step : {"build", "upload"}) {
    NewEvent event;
    event.kind = "tool";
    event.tool = "make";
    event.input = JsonObject{{"step", step}};
    event.output = output;
    event.exit_code = 0;
    EXPECT_TRUE(append_event(receipt, std::move(event), test::any_clock(), test::no_environment()).ok());
  }
  // Each call seals with a newly generated key, so two receipts from this helper have different
  // public keys and signatures.
  EXPECT_TRUE(seal_receipt(receipt, generate_key_file().value(), test::any_clock()).ok());
  return receipt;
}

// Signed bytes larger than what the signature check holds in one piece,
// so that it hashes them as they come.
std::string large_output() { return std::string(Ed25519Verifier::kHoldUpTo / 2 + 1000, 'o'); }

class VerifyTest : public ::testing::Test {
 protected:
  // A new receipt per test lets a test change sealed_ in place without affecting the others.
  void SetUp() override { sealed_ = sealed_receipt("ok"); }

  format::Receipt sealed_;
};

TEST_F(VerifyTest, UntouchedSealedReceiptIsValid) {
  VerificationReport report = verify_receipt(sealed_);
  EXPECT_TRUE(report.valid);
  EXPECT_TRUE(report.chain_valid);
  EXPECT_TRUE(report.signature_valid);
  EXPECT_EQ(report.receipt_id, sealed_.receipt_id);
  EXPECT_EQ(report.event_count, 2u);
  EXPECT_EQ(report.bundle_sha256, sealed_.proof->bundle_sha256);
  EXPECT_EQ(report.message, "receipt chain and Ed25519 signature are valid");
}

// Each row applies one change and names the message of the first check that must fail. Rows with
// two faults show which check comes first.
TEST_F(VerifyTest, ReportsFirstFailedCheck) {
  auto other_key = generate_key_file();
  ASSERT_TRUE(other_key.ok());
  // These are 32 bytes, so the length is right for a key and only the curve check can refuse them.
  // The zeros come from a counted string because a literal would end at its first zero byte.
  std::string not_a_point = base64_encode("\x02" + std::string(31, '\0'));
  struct Row {
    const char* name;
    std::function<void(format::Receipt&)> tamper;
    // A change to signed contents outside the events leaves the chain intact, so this flag is
    // asserted apart from the overall verdict.
    bool chain_valid;
    const char* message;
  };
  const Row rows[] = {
      {"event output", [](format::Receipt& r) { r.events[1].output = "changed"; }, false,
       "event 2 hash does not match its contents"},
      {"summary", [](format::Receipt& r) { r.subject.summary = "Publish"; }, true,
       "bundle digest does not match signed contents"},
      {"summary and bundle digest",
       [](format::Receipt& r) {
         r.subject.summary = "Publish";
         // With the digest recomputed over the changed contents the digest check passes, and only
         // the signature can still reveal the change.
         r.proof->bundle_sha256 = digest_hex(bundle_bytes(r).value()).value();
       },
       true, "signature does not match signed contents"},
      {"another key's public key",
       [&](format::Receipt& r) { r.proof->public_key = other_key.value().public_key; }, true,
       "signature does not match signed contents"},
      {"upper-case bundle digest",
       [](format::Receipt& r) {
         // The hex names the same digest in upper case, but it is compared as text and must not
         // match.
         for (char& c : r.proof->bundle_sha256) c = static_cast<char>(std::toupper(c));
       },
       true, "bundle digest does not match signed contents"},
      {"public key padding removed",
       [](format::Receipt& r) { r.proof->public_key.pop_back(); }, true,
       "invalid Ed25519 public key"},
      {"public key not a point", [&](format::Receipt& r) { r.proof->public_key = not_a_point; },
       true, "invalid Ed25519 public key"},
      {"signature cut by four characters",
       [](format::Receipt& r) { r.proof->signature.resize(r.proof->signature.size() - 4); },
       true, "invalid Ed25519 signature encoding"},
      {"signing time differs from updated_at",
       [](format::Receipt& r) { r.proof->signed_at = "1999-12-31T23:59:59Z"; }, true,
       "signing time does not match signed contents"},
      {"signing time and updated_at changed alike",
       [](format::Receipt& r) {
         r.updated_at = "1999-12-31T23:59:59Z";
         // Both times agree, so the signing time check passes. The digest then fails because
         // updated_at is part of the signed contents.
         r.proof->signed_at = r.updated_at;
       },
       true, "bundle digest does not match signed contents"},
      {"state open", [](format::Receipt& r) { r.state = format::ReceiptState::kOpen; }, true,
       "receipt is open and has no signature"},
      {"proof removed", [](format::Receipt& r) { r.proof.reset(); }, true,
       "sealed receipt has no proof"},
      {"lower-case algorithm", [](format::Receipt& r) { r.proof->algorithm = "ed25519"; }, true,
       "unsupported signature algorithm"},
      {"open with broken chain",
       [](format::Receipt& r) {
         // A broken chain is reported before the open state, which alone would give the message of
         // the "state open" row.
         r.state = format::ReceiptState::kOpen;
         r.chain_head = std::string(64, '0');
       },
       false, "chain head does not match the final event"},
      {"format and chain",
       [](format::Receipt& r) {
         // The format is reported first although the sequence is wrong as well, and the chain
         // still counts as not valid.
         r.format.back() = '2';
         r.events[0].sequence = 7;
       },
       false, "unsupported receipt format"},
  };
  test::TempDir dir;
  const format::Receipt large = sealed_receipt(large_output());
  for (const Row& row : rows) {
    // Both sizes run through each row, since the large one takes the path that hashes the signed
    // bytes as they come and must reach the same verdict.
    for (const format::Receipt* sealed : std::initializer_list<const format::Receipt*>{&sealed_, &large}) {
    SCOPED_TRACE(row.name + std::string(sealed == &large ? ", large" : ""));
    // The change is made to a copy. Otherwise the faults of earlier rows would pile up.
    format::Receipt receipt = *sealed;
    row.tamper(receipt);
    VerificationReport report = verify_receipt(receipt);
    EXPECT_FALSE(report.valid);
    EXPECT_EQ(report.chain_valid, row.chain_valid);
    EXPECT_FALSE(report.signature_valid);
    // A failed report carries no digest, even in rows where the stored digest is correct, so a
    // reader cannot take it for a verified one.
    EXPECT_EQ(report.bundle_sha256, std::nullopt);
    EXPECT_EQ(report.receipt_id, sealed->receipt_id);
    EXPECT_EQ(report.event_count, 2u);
    EXPECT_EQ(report.message, row.message);
    // Verifying the stored file, which streams its events, agrees.
    const std::string path = dir.file("r.json");
    ASSERT_TRUE(format::write_receipt(path, receipt).ok());
    auto from_file = verify_receipt_file(path);
    ASSERT_TRUE(from_file.ok()) << from_file.error().message;
    // Comparing the JSON compares every reported field at once.
    EXPECT_EQ(report_json(from_file.value()), report_json(report));
   }
  }
}

// The streamed reading takes the members that follow the events from near
// the end of the text. Where they are not there, or something else is, it
// reads again knowing them, and the verdict is the same.
TEST_F(VerifyTest, MembersInAnyOrderVerifyAlike) {
  const format::Receipt large = sealed_receipt(large_output());
  auto reordered = [](const format::Receipt& receipt) {
    // The chain head and proof moved in front of everything else.
    const std::string text = format::encode_single_line(receipt);
    // This is the comma in front of the chain head. The first match is taken, so the outputs used
    // in this test must not contain a member of that name.
    const size_t tail = text.find(",\"chain_head\":");
    // The first piece leaves out that comma and the closing brace, the second the opening brace.
    // With {"a":1,"chain_head":2} the comma is at 6 and the size is 22, so 14 characters from 7
    // and 5 from 1 give {"chain_head":2,"a":1}.
    return "{" + text.substr(tail + 1, text.size() - tail - 2) + "," + text.substr(1, tail - 1) + "}";
  };
  // An event whose output looks like a proof, after the receipt's own.
  const format::Receipt other = sealed_receipt("ok");
  const format::Receipt decoy = sealed_receipt(JsonObject{
      {"proof", JsonObject{{"algorithm", "Ed25519"},
                           {"bundle_sha256", other.proof->bundle_sha256},
                           {"public_key", other.proof->public_key},
                           {"signature", other.proof->signature},
                           {"signed_at", other.proof->signed_at}}}});
  for (const format::Receipt* sealed : std::initializer_list<const format::Receipt*>{&sealed_, &large, &decoy}) {
    format::Receipt tampered = *sealed;
    // The signature is well formed but belongs to another receipt and key. The reordered text must
    // still lead to a real signature check, and not just be accepted or fail to parse.
    tampered.proof->signature = other.proof->signature;
    const std::pair<std::string, bool> texts[] = {
        {reordered(*sealed), true}, {reordered(tampered), false}, {format::encode_pretty(*sealed), true}};
    for (const auto& [text, valid] : texts) {
      // Only the start of the text is shown, because the large receipt would flood the output.
      SCOPED_TRACE(text.substr(0, 60));
      auto whole = format::decode_receipt(text);
      ASSERT_TRUE(whole.ok()) << whole.error().message;
      auto streamed = verify_receipt_text(text);
      ASSERT_TRUE(streamed.ok());
      // Decoding the whole text and verifying the result is the reference for the streamed
      // reading.
      EXPECT_EQ(report_json(streamed.value()), report_json(verify_receipt(whole.value())));
      EXPECT_EQ(streamed.value().valid, valid);
    }
  }
}

// With a key of small order, R the identity and S zero make a signature
// that holds for the identity key whatever was signed: no such key is
// taken. A key of mixed order is checked as any other.
TEST_F(VerifyTest, KeysOfSmallOrderAreInvalid) {
  // The 64 bytes are R followed by S, 32 bytes each. A first byte of 1 and zeros after it encode
  // the identity point, and the remaining zeros are S.
  const std::string anyone_can_sign = base64_encode("\x01" + std::string(63, '\0'));
  struct Row {
    std::string_view key;
    const char* message;
  };
  std::vector<Row> rows;
  for (std::string_view key : test::kSmallOrderKeys) rows.push_back({key, "invalid Ed25519 public key"});
  // This key gets past the key check and fails only at the signature, which shows that the refusal
  // covers small order and nothing wider.
  rows.push_back({test::kMixedOrderKey, "signature does not match signed contents"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    format::Receipt receipt = sealed_;
    receipt.proof->public_key = row.key;
    receipt.proof->signature = anyone_can_sign;
    const VerificationReport report = verify_receipt(receipt);
    EXPECT_FALSE(report.valid);
    EXPECT_TRUE(report.chain_valid);
    EXPECT_EQ(report.message, row.message);
    auto streamed = verify_receipt_text(format::encode_pretty(receipt));
    ASSERT_TRUE(streamed.ok());
    EXPECT_EQ(report_json(streamed.value()), report_json(report));
  }
}

TEST_F(VerifyTest, ExpectedKeysMustHoldTheSealingKey) {
  auto other = generate_key_file();
  ASSERT_TRUE(other.ok());
  const std::string own = sealed_.proof->public_key;
  const std::string stranger = other.value().public_key;
  struct Row {
    std::vector<std::string> keys;
    bool valid;
  };
  // An empty list means that no particular key is expected. The row with the stranger first shows
  // that the search goes past the first entry.
  for (const Row& row : std::vector<Row>{{{}, true}, {{own}, true}, {{stranger, own}, true}, {{stranger}, false}}) {
    VerificationReport report = verify_receipt(sealed_, row.keys);
    EXPECT_EQ(report.valid, row.valid) << row.keys.size();
    // An unexpected key makes the signature count as not valid, although it does verify under the
    // key stored in the receipt.
    EXPECT_EQ(report.signature_valid, row.valid);
    EXPECT_TRUE(report.chain_valid);
    EXPECT_EQ(report.bundle_sha256.has_value(), row.valid);
    EXPECT_EQ(report.message, row.valid ? "receipt chain and Ed25519 signature are valid"
                                        : "public key is not an expected key");
  }
  // Any other failure comes first: the key is only asked about once the
  // receipt is otherwise sound.
  sealed_.subject.summary += "!";
  EXPECT_EQ(verify_receipt(sealed_, std::vector<std::string>{stranger}).message,
            "bundle digest does not match signed contents");
}

TEST_F(VerifyTest, ReportJsonIsOneLineInReportOrder) {
  VerificationReport valid = verify_receipt(sealed_);
  EXPECT_EQ(report_json(valid),
            "{\"valid\":true,\"receipt_id\":\"" + sealed_.receipt_id +
                "\",\"event_count\":2,\"chain_valid\":true,\"signature_valid\":true,"
                "\"bundle_sha256\":\"" + sealed_.proof->bundle_sha256 +
                "\",\"message\":\"receipt chain and Ed25519 signature are valid\"}");

  // A report with nothing filled in has no identifier and no digest, and both must appear as null
  // instead of being left out. The quotes in the message test the escaping.
  VerificationReport failed;
  failed.event_count = 0;
  failed.message = "say \"no\"";
  EXPECT_EQ(report_json(failed),
            "{\"valid\":false,\"receipt_id\":null,\"event_count\":0,\"chain_valid\":false,"
            "\"signature_valid\":false,\"bundle_sha256\":null,\"message\":\"say \\\"no\\\"\"}");
}

}  // namespace
}  // namespace vt::integrity
