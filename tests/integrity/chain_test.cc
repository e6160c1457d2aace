/*
 * Pins the exact text an event's hash is computed over, then checks how check_chain finds the
 * first break in a list of linked events. The fixture builds three events in order, each taking
 * its previous_hash from the one before and then its own hash, and the chain head repeats the last
 * hash. The tampering cases each change a copy of that receipt and expect one exact message, so
 * they also fix the order in which the checks run.
 */
#include "integrity/chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <utility>

#include "format/record_json.h"

namespace vt::integrity {
namespace {

using format::Event;
using format::JsonNumber;
using format::JsonObject;
using format::Receipt;

// The event of the documented example: a declared lint step, no command.
Event lint_example() {
  // The members are given unsorted ("path" before "level", "warnings" first) while the expected
  // text has them sorted, so key order is tested as well. The unset command must appear as null,
  // not be left out.
  Event event;
  event.sequence = 1;
  event.timestamp = "2025-03-01T12:00:00Z";
  event.kind = "tool";
  event.tool = "lint";
  event.input = JsonObject{{"path", "src"}, {"level", JsonNumber::from_unsigned(2)}};
  // The note holds a real tab character, which the canonical text must write as a backslash and a
  // "t".
  event.output = JsonObject{{"warnings", JsonNumber::from_unsigned(0)},
                            {"ratio", JsonNumber::from_double(0.5)},
                            {"note", "tab\there"}};
  event.exit_code = 0;
  event.previous_hash = kGenesis;
  return event;
}

TEST(EventHashTest, HashesTheDocumentedCanonicalInput) {
  Event event = lint_example();
  // The text is compared before the digest, so a failure shows whether the encoding or the hashing
  // changed.
  auto input = format::encode_event_hash_input(event);
  ASSERT_TRUE(input.ok());
  EXPECT_EQ(input.value(),
            "{\"artifacts\":[],\"command\":null,\"exit_code\":0,\"input\":{\"level\":2,\"path\":\"src\"},"
            "\"kind\":\"tool\",\"output\":{\"note\":\"tab\\there\",\"ratio\":0.5,\"warnings\":0},"
            "\"previous_hash\":\"0000000000000000000000000000000000000000000000000000000000000000\","
            "\"sequence\":1,\"timestamp\":\"2025-03-01T12:00:00Z\",\"tool\":\"lint\"}");

  // SHA-256 of the line above, from an independent implementation.
  const std::string expected = "341c66a273c7ee6a303c1b905c17e7c58d3a0bcf907b61888ea49752635068cc";
  auto hash = event_hash(event);
  ASSERT_TRUE(hash.ok());
  EXPECT_EQ(hash.value(), expected);

  event.hash = expected;
  hash = event_hash(event);
  ASSERT_TRUE(hash.ok());
  EXPECT_EQ(hash.value(), expected) << "the stored hash must not feed its own input";
}

class ChainTest : public ::testing::Test {
 protected:
  // Three events correctly chained, each with its hash computed.
  void SetUp() override {
    for (uint64_t i = 1; i <= 3; ++i) {
      Event event = lint_example();
      event.sequence = i;
      event.output = JsonObject{{"step", JsonNumber::from_unsigned(i)}};
      // An empty list has no back(), so the first event links to kGenesis, the 64 zeros seen in
      // the text above.
      event.previous_hash = receipt_.events.empty() ? kGenesis : receipt_.events.back().hash;
      // The hash covers sequence, output and previous_hash, so it has to come after all of them
      // are set.
      rehash(event);
      receipt_.events.push_back(std::move(event));
    }
    receipt_.chain_head = receipt_.events.back().hash;
  }

  // Static, so the captureless lambdas in the case table can call it. A failed ASSERT returns from
  // this helper only; the caller goes on with the old hash.
  static void rehash(Event& event) {
    auto hash = event_hash(event);
    ASSERT_TRUE(hash.ok());
    event.hash = hash.value();
  }

  static std::string upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
  }

  Receipt receipt_;
};

TEST_F(ChainTest, AcceptsIntactChain) {
  Status checked = check_chain(receipt_);
  EXPECT_TRUE(checked.ok()) << checked.error().message;
}

TEST_F(ChainTest, EmptyReceiptNeedsGenesisHead) {
  Receipt empty;
  empty.chain_head = kGenesis;
  EXPECT_TRUE(check_chain(empty).ok());

  // With no events left, a head that still names one must be refused; otherwise deleting the whole
  // list would go unnoticed.
  empty.chain_head = receipt_.chain_head;
  Status checked = check_chain(empty);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().message, "chain head does not match the final event");
}

TEST_F(ChainTest, NamesFirstBreakByPosition) {
  struct Case {
    const char* name;
    std::function<void(Receipt&)> tamper;
    const char* message;
  };
  // Messages count events from 1, so a change to events[1] is reported as event 2. The upper-case
  // previous hash also alters event 2's own hash input, yet the link message is expected: the link
  // is tested before the contents.
  const Case cases[] = {
      {"first sequence zero", [](Receipt& r) { r.events[0].sequence = 0; },
       "event 1 has an invalid sequence"},
      {"events swapped", [](Receipt& r) { std::swap(r.events[0], r.events[1]); },
       "event 1 has an invalid sequence"},
      {"sequence test precedes link test",
       [](Receipt& r) {
         // Both the sequence and the link are wrong here; the message shows which one is tested
         // first.
         r.events[1].sequence = 7;
         r.events[1].previous_hash = kGenesis;
       },
       "event 2 has an invalid sequence"},
      {"output changed", [](Receipt& r) { r.events[1].output = "changed"; },
       "event 2 hash does not match its contents"},
      {"empty command is not an absent one",
       [](Receipt& r) { r.events[0].command = std::vector<std::string>{}; },
       "event 1 hash does not match its contents"},
      {"absent exit code is not zero", [](Receipt& r) { r.events[2].exit_code.reset(); },
       "event 3 hash does not match its contents"},
      {"changed and rehashed middle event",
       [](Receipt& r) {
         r.events[1].output = "changed";
         // Event 2 is now consistent in itself, but event 3 still stores its old hash, so the
         // break shows one event later.
         rehash(r.events[1]);
       },
       "event 3 does not link to the previous event"},
      {"changed and rehashed last event",
       [](Receipt& r) {
         r.events[2].output = "changed";
         // No later event refers to the last one, so only the chain head can reveal this change.
         rehash(r.events[2]);
       },
       "chain head does not match the final event"},
      {"last event deleted", [](Receipt& r) { r.events.pop_back(); },
       "chain head does not match the final event"},
      {"upper-case hash", [](Receipt& r) { r.events[0].hash = upper(r.events[0].hash); },
       "event 1 hash does not match its contents"},
      {"upper-case previous hash",
       [](Receipt& r) { r.events[1].previous_hash = upper(r.events[1].previous_hash); },
       "event 2 does not link to the previous event"},
      {"upper-case chain head", [](Receipt& r) { r.chain_head = upper(r.chain_head); },
       "chain head does not match the final event"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one change from leaking into the next.
    Receipt tampered = receipt_;
    c.tamper(tampered);
    Status checked = check_chain(tampered);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().message, c.message);
  }
}

}  // namespace
}  // namespace vt::integrity
