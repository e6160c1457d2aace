/*
 * Runs a receipt through its life: it is created open and empty, gains events that are redacted
 * and then hash-linked, and is finally sealed with an Ed25519 signature. Small helpers build valid
 * inputs, so each test spells out only what it changes. Time and environment are passed in as
 * arguments, which lets a test fix the clock or supply secrets without touching the process
 * environment. The refusal tests compare the whole receipt before and after the call, so a failed
 * append or seal that left a partial update would show.
 */
#include "integrity/lifecycle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "integrity/base64.h"
#include "integrity/chain.h"
#include "integrity/digest.h"
#include "integrity/ed25519.h"
#include "integrity/keys.h"
#include "support/fakes.h"

namespace vt::integrity {
namespace {

using format::JsonObject;
using format::JsonValue;

// Checks the shape only, so month 99 would pass. The fixed width and the closing Z make string
// order the same as time order.
const std::regex kTimestampForm(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)");

// The argument becomes the policy's list of environment variable names whose values are to be
// redacted, not the values themselves. EXPECT is used because a fatal ASSERT cannot appear in a
// function that returns a value.
format::Receipt new_receipt(std::vector<std::string> redact_environment = {}) {
  auto receipt = create_receipt({"deploy docs", "ci", "ticket 7", {"docs", "site"}},
                                {30, true, std::move(redact_environment)}, test::any_clock());
  EXPECT_TRUE(receipt.ok());
  return std::move(receipt).value();
}

// Leaves command and redactions untouched, so a test that needs either sets it on the returned
// event before appending.
NewEvent tool_event(std::string tool) {
  NewEvent event;
  event.kind = "tool";
  event.tool = std::move(tool);
  event.input = JsonObject{{"step", "build"}};
  event.output = "done";
  return event;
}

format::KeyFile new_key() {
  auto key = generate_key_file();
  EXPECT_TRUE(key.ok());
  return key.value();
}

TEST(LifecycleTest, TimestampIsWholeSecondsUtcWithFractionsDropped) {
  // 2026-01-02T03:04:05.999999999Z
  const test::FixedClock clock(os::UtcTime(std::chrono::seconds(1767323045) + std::chrono::nanoseconds(999999999)));
  // The clock is one nanosecond short of :06, so rounding instead of truncating would fail here.
  EXPECT_EQ(current_timestamp(clock), "2026-01-02T03:04:05Z");
  EXPECT_TRUE(std::regex_match(current_timestamp(os::system_clock()), kTimestampForm));
}

TEST(LifecycleTest, NewReceiptIsOpenAndEmpty) {
  format::Receipt receipt = new_receipt();
  EXPECT_EQ(receipt.format, kFormatId);
  EXPECT_TRUE(std::regex_match(receipt.receipt_id, std::regex("vt_[0-9a-f]{32}")))
      << receipt.receipt_id;
  EXPECT_TRUE(std::regex_match(receipt.created_at, kTimestampForm)) << receipt.created_at;
  EXPECT_EQ(receipt.updated_at, receipt.created_at);
  EXPECT_EQ(receipt.state, format::ReceiptState::kOpen);
  EXPECT_EQ(receipt.subject.summary, "deploy docs");
  EXPECT_EQ(receipt.policy.retention_days, 30u);
  EXPECT_TRUE(receipt.events.empty());
  EXPECT_EQ(receipt.chain_head, std::string(64, '0'));
  EXPECT_FALSE(receipt.proof.has_value());
  // A second receipt built from identical arguments must still get its own id.
  EXPECT_NE(new_receipt().receipt_id, receipt.receipt_id);
}

TEST(LifecycleTest, AppendExtendsTheChain) {
  format::Receipt receipt = new_receipt();
  ASSERT_TRUE(append_event(receipt, tool_event("first"), test::any_clock(), test::no_environment()).ok());
  ASSERT_TRUE(append_event(receipt, tool_event("second"), test::any_clock(), test::no_environment()).ok());
  ASSERT_EQ(receipt.events.size(), 2u);
  // These references point into the events vector, so they hold only while nothing more is
  // appended.
  const format::Event& first = receipt.events[0];
  const format::Event& second = receipt.events[1];
  EXPECT_EQ(first.sequence, 1u);
  EXPECT_EQ(first.previous_hash, std::string(64, '0'));
  EXPECT_EQ(second.sequence, 2u);
  // Each link is the hash of the event before it, and the head repeats the last one. The first
  // event has no predecessor and links to the same 64 zeros that a new receipt carries as its
  // head.
  EXPECT_EQ(second.previous_hash, first.hash);
  EXPECT_EQ(receipt.chain_head, second.hash);
  EXPECT_NE(first.hash, second.hash);
  EXPECT_TRUE(std::regex_match(second.timestamp, kTimestampForm));
  // Compares text, which works as a time comparison because both stamps have the same fixed-width
  // form.
  EXPECT_GE(receipt.updated_at, second.timestamp);
  EXPECT_TRUE(check_chain(receipt).ok());
}

TEST(LifecycleTest, AppendRefusesSealedOrBrokenReceiptAndChangesNothing) {
  format::Receipt sealed = new_receipt();
  ASSERT_TRUE(append_event(sealed, tool_event("t"), test::any_clock(), test::no_environment()).ok());
  // Copied before sealing so that it stays open; otherwise the sealed check would answer first and
  // the chain check would go untested.
  format::Receipt broken = sealed;
  ASSERT_TRUE(seal_receipt(sealed, new_key(), test::any_clock()).ok());
  broken.events.pop_back();  // chain_head still names the removed event
  // The list is now empty, and the head of an empty receipt is 64 zeros, so this value is a
  // mismatch even with no final event to compare.
  broken.chain_head = std::string(64, 'a');

  struct Row {
    const char* name;
    format::Receipt receipt;
    const char* message;
  };
  Row rows[] = {
      {"sealed", sealed, "receipt is sealed; start a new receipt for additional events"},
      {"broken chain", broken, "chain head does not match the final event"},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    const format::Receipt before = row.receipt;
    Status status = append_event(row.receipt, tool_event("late"), test::any_clock(), test::no_environment());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, row.message);
    EXPECT_EQ(row.receipt, before);
  }
}

TEST(LifecycleTest, AppendRedactsInputOutputAndCommandWords) {
  const test::FakeEnvironment environment({{"VT_LIFECYCLE_TEST_SECRET", "hunter2"}});
  // One name is set and one is not; the unset name must neither fail the append nor add a value.
  format::Receipt receipt = new_receipt({"VT_LIFECYCLE_TEST_SECRET", "VT_LIFECYCLE_TEST_UNSET"});
  NewEvent event = tool_event("s3cret-tool");
  event.command = std::vector<std::string>{"deploy", "--token=s3cret!", "hunter2", "plain"};
  // The password member goes because of its name: its nested content holds neither secret, yet the
  // whole object becomes one marker. The note is changed by value instead.
  event.input = JsonObject{{"password", JsonObject{{"x", "y"}}}, {"note", "uses s3cret"}};
  event.output = "hunter2 s3cret";
  event.redactions = {"", "s3cret"};
  ASSERT_TRUE(append_event(receipt, std::move(event), test::any_clock(), environment).ok());

  const format::Event& stored = receipt.events.at(0);
  EXPECT_EQ(stored.input,
            JsonValue(JsonObject{{"note", "uses [REDACTED]"}, {"password", "[REDACTED]"}}));
  EXPECT_EQ(stored.output, JsonValue("[REDACTED] [REDACTED]"));
  // Replacement works inside a word, so the text around the secret and the number of words stay
  // the same.
  EXPECT_EQ(stored.command,
            (std::vector<std::string>{"deploy", "--token=[REDACTED]!", "[REDACTED]", "plain"}));
  EXPECT_EQ(stored.tool, "s3cret-tool");  // only input, output and command are scrubbed
  EXPECT_TRUE(check_chain(receipt).ok());  // hashed after redaction
}

TEST(LifecycleTest, AppendKeepsAbsentAndEmptyCommandApart) {
  format::Receipt receipt = new_receipt();
  NewEvent with_empty = tool_event("t");
  with_empty.command = std::vector<std::string>{};
  ASSERT_TRUE(append_event(receipt, tool_event("t"), test::any_clock(), test::no_environment()).ok());
  ASSERT_TRUE(append_event(receipt, std::move(with_empty), test::any_clock(), test::no_environment()).ok());
  EXPECT_FALSE(receipt.events[0].command.has_value());
  // An optional without a value never equals a vector, so this also proves that the empty command
  // is present.
  EXPECT_EQ(receipt.events[1].command, std::vector<std::string>{});
}

TEST(LifecycleTest, SealChecksRunInOrderAndChangeNothing) {
  format::KeyFile bad_key = new_key();
  // Differs only in letter case from the name a proof carries, which shows that the match is
  // exact.
  bad_key.algorithm = "ed25519";
  format::Receipt empty = new_receipt();
  format::Receipt one = new_receipt();
  ASSERT_TRUE(append_event(one, tool_event("t"), test::any_clock(), test::no_environment()).ok());
  format::Receipt sealed = one;
  ASSERT_TRUE(seal_receipt(sealed, new_key(), test::any_clock()).ok());
  format::Receipt broken = one;
  // The stored hash is left as it was, so recomputing it from the edited contents gives a
  // different result.
  broken.events[0].output = "edited";

  struct Row {
    const char* name;
    format::Receipt receipt;
    const char* message;
  };
  // Every row uses the bad key, so the first three messages prove that the receipt is checked
  // before the key. Only the last row has a receipt fit for sealing.
  Row rows[] = {
      {"sealed before bad key", sealed, "receipt is already sealed"},
      {"empty before bad key", empty, "cannot seal an empty receipt; record at least one event"},
      {"broken chain before bad key", broken, "event 1 hash does not match its contents"},
      {"bad key", one, "unsupported key algorithm"},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    const format::Receipt before = row.receipt;
    Status status = seal_receipt(row.receipt, bad_key, test::any_clock());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, row.message);
    EXPECT_EQ(row.receipt, before);
  }
}

TEST(LifecycleTest, SealSignsTheBundleOnce) {
  format::Receipt receipt = new_receipt();
  ASSERT_TRUE(append_event(receipt, tool_event("t"), test::any_clock(), test::no_environment()).ok());
  // A proof left over from editing an open receipt is replaced.
  receipt.proof = format::Proof{"old", "old", "old", "old", "old"};
  format::KeyFile key = new_key();
  ASSERT_TRUE(seal_receipt(receipt, key, test::any_clock()).ok());

  EXPECT_EQ(receipt.state, format::ReceiptState::kSealed);
  ASSERT_TRUE(receipt.proof.has_value());
  const format::Proof& proof = *receipt.proof;
  EXPECT_EQ(proof.algorithm, "Ed25519");
  EXPECT_EQ(proof.public_key, key.public_key);
  EXPECT_EQ(proof.signed_at, receipt.updated_at);
  // Rebuilt after sealing, yet equal to the signed bytes, because the proof is left out of them.
  auto bundle = bundle_bytes(receipt);
  ASSERT_TRUE(bundle.ok());
  EXPECT_EQ(proof.bundle_sha256, digest_hex(bundle.value()).value());
  // The state must change before the bytes are built, so that the signature covers the sealed
  // state.
  EXPECT_NE(bundle.value().find("\"state\":\"sealed\""), std::string::npos);
  EXPECT_EQ(bundle.value().find("proof"), std::string::npos);
  auto signature = base64_decode(proof.signature);
  ASSERT_TRUE(signature.ok());
  // The signature is over the bundle bytes themselves, not over their digest.
  EXPECT_TRUE(ed25519_verify(base64_decode(key.public_key).value(), bundle.value(), signature.value()));

  Status again = seal_receipt(receipt, key, test::any_clock());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "receipt is already sealed");
}

TEST(LifecycleTest, BundleCoversEverythingButTheProof) {
  format::Receipt receipt = new_receipt();
  ASSERT_TRUE(append_event(receipt, tool_event("t"), test::any_clock(), test::no_environment()).ok());
  ASSERT_TRUE(seal_receipt(receipt, new_key(), test::any_clock()).ok());
  const std::string original = bundle_bytes(receipt).value();

  format::Receipt other_proof = receipt;
  other_proof.proof.reset();
  EXPECT_EQ(bundle_bytes(other_proof).value(), original);

  format::Receipt other_summary = receipt;
  other_summary.subject.summary[0] = 'D';
  EXPECT_NE(bundle_bytes(other_summary).value(), original);
  format::Receipt other_time = receipt;
  // No event hash is touched here, but the time is part of the bundle, so the signature would no
  // longer match.
  other_time.updated_at = "2000-01-01T00:00:00Z";
  EXPECT_NE(bundle_bytes(other_time).value(), original);
}

}  // namespace
}  // namespace vt::integrity
