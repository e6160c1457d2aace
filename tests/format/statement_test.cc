/*
 * Hand-built receipts are encoded as in-toto statements and read back, with the text compared byte
 * for byte. A SubjectList gathers artifacts event by event and then takes the receipt's own id and
 * digest. The encoder accepts either a whole receipt or a head without events plus a callback that
 * supplies them, and both must give the same text. The reader splits a statement into its members
 * but hands the predicate back as raw text.
 */
#include "format/statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/json_reader.h"
#include "format/record_json.h"

namespace vt::format {
namespace {

// The hashes are filler, not computed from the content, and each event gets sequence 1, so these
// events suit encoding tests but would not form a valid chain. Left out, the input is JSON null.
Event event_with(std::vector<Artifact> artifacts, JsonValue input = nullptr) {
  Event event;
  event.sequence = 1;
  event.timestamp = "2026-01-02T03:04:05Z";
  event.kind = "tool";
  event.tool = "make";
  event.input = std::move(input);
  event.artifacts = std::move(artifacts);
  event.previous_hash = std::string(64, '0');
  event.hash = std::string(64, 'a');
  return event;
}

// The proof is filler too. Its bundle digest of 64 b's is what the statement must show as the
// digest of its first subject.
Receipt sealed_receipt(std::vector<Event> events) {
  Receipt receipt;
  receipt.format = "https://vouchtrail.dev/receipt/v1";
  receipt.receipt_id = "vt_0123456789abcdef0123456789abcdef";
  receipt.created_at = receipt.updated_at = "2026-01-02T03:04:05Z";
  receipt.state = ReceiptState::kSealed;
  receipt.subject = {"Publish", "ci", "change 7", {"docs"}};
  receipt.policy = {30, true, {}};
  receipt.events = std::move(events);
  receipt.chain_head = std::string(64, 'a');
  receipt.proof = Proof{"Ed25519", "key", "2026-01-02T03:04:05Z", std::string(64, 'b'), "sig"};
  return receipt;
}

TEST(StatementTest, PredicateIsTheReceiptAsStoredWithItsNumbersAsRead) {
  // 18446744073709551615 is the largest unsigned 64-bit integer. A double cannot hold it and would
  // give 18446744073709551616, so the text shows whether the number passed through one.
  auto input = parse_json_value(R"({"ratio":1.0,"most":18446744073709551615,"big":1e16})");
  ASSERT_TRUE(input.ok());
  const Receipt receipt = sealed_receipt({event_with({{"site.tar", std::string(64, 'c'), 3}}, input.value())});

  const std::string statement = encode_statement(receipt);

  // The predicate is compared with encode_single_line, so a number changed by both encoders would
  // go unnoticed here. The search for the literal numbers further down closes that gap.
  EXPECT_EQ(statement, R"({"_type":"https://in-toto.io/Statement/v1","subject":[)"
                       R"({"name":"vt_0123456789abcdef0123456789abcdef","digest":{"sha256":")" +
                           std::string(64, 'b') + R"("}},{"name":"site.tar","digest":{"sha256":")" +
                           std::string(64, 'c') +
                           R"("}}],"predicateType":"https://vouchtrail.dev/receipt/v1","predicate":)" +
                           encode_single_line(receipt) + "}");
  // Not the canonical form, which would round these.
  EXPECT_NE(statement.find(R"({"big":1e+16,"most":18446744073709551615,"ratio":1.0})"), std::string::npos);
}

TEST(StatementTest, SubjectsFollowTheReceiptOncePerPathAndDigestInOrderOfFirstAppearance) {
  const std::string d1(64, '1'), d2(64, '2'), d3(64, '3');
  const Receipt receipt = sealed_receipt({
      event_with({{"app", d1, 1}, {"lib", d2, 1}}),
      event_with({{"app", d1, 1}}),
      // Rebuilt: the same path with another digest is another subject.
      event_with({{"lib", d2, 1}, {"app", d3, 1}}),
  });
  SubjectList subjects;
  for (const Event& event : receipt.events) subjects.add_event(event);
  // The receipt is handed over after the events, yet it must come first in the list.
  subjects.set_receipt(receipt.receipt_id, receipt.proof->bundle_sha256);

  // The first event adds app with d1 and lib with d2. The second repeats app with d1 and adds
  // nothing. The third repeats lib, then adds app again because d3 is a new digest for that path.
  const std::vector<StatementSubject> expected = {
      {receipt.receipt_id, receipt.proof->bundle_sha256}, {"app", d1}, {"lib", d2}, {"app", d3}};
  EXPECT_EQ(subjects.subjects(), expected);
  // And the JSON it compares with is what a statement's subject reads back as.
  auto read = read_statement(encode_statement(receipt));
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value().subject, subjects.to_json());
}

TEST(StatementTest, EventsHandedOverOneByOneGiveTheSameStatement) {
  Receipt receipt = sealed_receipt({event_with({{"a", std::string(64, '1'), 1}}), event_with({})});
  Receipt head = receipt;
  // The head keeps everything but the events, so the encoder can get them only from the callback.
  // The subjects must be complete beforehand, because they stand before the predicate in the text.
  head.events.clear();
  SubjectList subjects;
  for (const Event& event : receipt.events) subjects.add_event(event);
  subjects.set_receipt(receipt.receipt_id, receipt.proof->bundle_sha256);

  auto streamed = encode_statement(head, subjects.subjects(), [&](const EventSink& each) {
    for (const Event& event : receipt.events) each(event);
    return Status();
  });
  ASSERT_TRUE(streamed.ok());
  EXPECT_EQ(streamed.value(), encode_statement(receipt));

  // A source that fails must fail the whole encoding, with its own message passed on unchanged and
  // no partial statement returned as a success.
  auto failed = encode_statement(head, subjects.subjects(), [](const EventSink&) {
    return Status(Error{ErrorKind::kIo, "could not read r.json: gone"});
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "could not read r.json: gone");
}

TEST(StatementTest, ReadsTheMembersAndLeavesThePredicateAsItsText) {
  // Members may come in any order with space around them, and an unknown member such as "extra" is
  // skipped, nested values included.
  auto read = read_statement(R"( {"predicate" : {"a":[1,{"b":null}]}, "extra":{"x":[true]},)"
                             R"( "subject":[], "predicateType":"t", "_type":"s"} )");
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read.value().type, "s");
  EXPECT_EQ(read.value().predicate_type, "t");
  EXPECT_EQ(read.value().subject, JsonValue(JsonArray{}));
  EXPECT_EQ(read.value().predicate, R"({"a":[1,{"b":null}]})");
}

TEST(StatementTest, RefusesWhatIsNotAStatement) {
  struct Row {
    const char* text;
    const char* message;
  };
  // Columns count from 1 and point at the character where the fault becomes certain: a missing
  // field at the closing brace, column 46, and a repeated key at its closing quote, column 20. The
  // predicate is kept as text but still has to be well-formed JSON, as the row with {"a":} shows.
  const Row rows[] = {
      {R"({"_type":"s","subject":[],"predicateType":"t"})", "missing field `predicate` at line 1 column 46"},
      {R"({"_type":"s","_type":"s","subject":[],"predicateType":"t","predicate":{}})",
       "duplicate field `_type` at line 1 column 20"},
      {R"({"_type":1,"subject":[],"predicateType":"t","predicate":{}})",
       "invalid type: integer `1`, expected a string at line 1 column 10"},
      {R"({"_type":"s","subject":[],"predicateType":"t","predicate":{"a":}})", "expected value at line 1 column 64"},
      {R"({"_type":"s","subject":[],"predicateType":"t","predicate":{}} x)", "trailing characters at line 1 column 63"},
      {R"([])", "invalid type: sequence, expected struct Statement at line 1 column 2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto read = read_statement(row.text);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, row.message);
  }
}

}  // namespace
}  // namespace vt::format
