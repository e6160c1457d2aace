/*
 * Pins the exact text that three JSON forms give for the same content: compact, pretty and single
 * line. The first tests drive the writers call by call through small helpers or encode JsonValue
 * trees, and fix the rules for numbers, escaping, key order and empty containers. The record tests
 * then build on those rules: the compact form yields the event hash input and the receipt bundle,
 * while the other two write records in declaration order. The last test reads JSON from disk,
 * writes it in compact form and compares the bytes with stored outputs.
 */
#include "format/json_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "format/canonical_writer.h"
#include "format/json_escape.h"
#include "format/json_reader.h"
#include "format/number_form.h"
#include "format/ordered_writer.h"
#include "format/record_json.h"
#include "format/record_tables.h"

namespace vt::format {
namespace {

// 64 characters, the length of a SHA-256 digest in hex; used where no earlier event exists to
// supply a hash.
const std::string kGenesis(64, '0');
// U+FF5A FULLWIDTH LATIN SMALL LETTER Z and U+1F600 GRINNING FACE: byte
// order and UTF-16 order disagree on them.
const std::string kFullwidthZ = "\xEF\xBD\x9A";
// In UTF-8 the lead byte is F0 against EF above, so this key sorts second. In UTF-16 it is the
// pair D83D DE00, and D83D is below FF5A, so it sorts first.
const std::string kGrinningFace = "\xF0\x9F\x98\x80";

// Folds a failure into the text, so a comparison prints the error message in its mismatch and
// value() is not called on a failed result.
std::string text_or_error(const Result<std::string>& result) {
  return result.ok() ? result.value() : "error: " + result.error().message;
}

// finish() returns a Result here because the compact form can refuse a value; the finish() of the
// other two writers gives the string directly. The callback has to emit one complete value before
// it returns.
std::string compact(const std::function<void(JsonWriter&)>& emit) {
  CanonicalWriter w;
  emit(w);
  return text_or_error(w.finish());
}
std::string pretty(const std::function<void(JsonWriter&)>& emit) {
  PrettyWriter w;
  emit(w);
  return w.finish();
}
std::string single_line(const std::function<void(JsonWriter&)>& emit) {
  SingleLineWriter w;
  emit(w);
  return w.finish();
}

// Integers and doubles stay distinct inside a JsonNumber. The value 2 made here prints as "2" in
// each form, while 2.0 made from a double prints as "2.0" in pretty and single line.
JsonValue unsigned_number(uint64_t n) { return JsonNumber::from_unsigned(n); }
JsonValue double_number(double d) { return JsonNumber::from_double(d); }

// Compact numbers follow ECMAScript: no fraction on whole values, minus zero becomes 0, and plain
// digits are used from 1e-6 up to below 1e21. The pretty column keeps ".0" and the sign of zero,
// and changes to an exponent at 1e16 and already at 1e-6.
TEST(JsonWriterTest, WritesDoublesInBothNumberForms) {
  struct Row {
    double value;
    const char* compact;
    const char* pretty;
  };
  const Row rows[] = {
      {1.0, "1", "1.0"},
      {0.0, "0", "0.0"},
      {-0.0, "0", "-0.0"},
      {12.5, "12.5", "12.5"},
      {-1.5, "-1.5", "-1.5"},
      {0.5, "0.5", "0.5"},
      {0.1, "0.1", "0.1"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {1e15, "1000000000000000", "1000000000000000.0"},
      {1e16, "10000000000000000", "1e+16"},
      {1e20, "100000000000000000000", "1e+20"},
      {1e21, "1e+21", "1e+21"},
      {123456789012345680000.0, "123456789012345680000", "1.2345678901234568e+20"},
      {9007199254740992.0, "9007199254740992", "9007199254740992.0"},
      {333333333.33333329, "333333333.3333333", "333333333.3333333"},
      {0.00001, "0.00001", "0.00001"},
      {0.000001, "0.000001", "1e-6"},
      {1e-7, "1e-7", "1e-7"},
      {1.5e-7, "1.5e-7", "1.5e-7"},
      {-2.5e-8, "-2.5e-8", "-2.5e-8"},
      {1e30, "1e+30", "1e+30"},
      {5e-324, "5e-324", "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308", "1.7976931348623157e+308"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.compact);
    // The bare formatting functions are checked beside the writers, so a failure shows whether the
    // digits or the writer went wrong.
    EXPECT_EQ(ecmascript_number(row.value), row.compact);
    EXPECT_EQ(pretty_double(row.value), row.pretty);
    EXPECT_EQ(compact([&](JsonWriter& w) { w.floating(row.value); }), row.compact);
    EXPECT_EQ(pretty([&](JsonWriter& w) { w.floating(row.value); }), row.pretty);
    EXPECT_EQ(single_line([&](JsonWriter& w) { w.floating(row.value); }), row.pretty);
  }
}

// The compact form converts integers to double first, so digits beyond 2^53 can change; the other
// forms print the exact integer. 9007199254740993 lies halfway between two doubles and goes to the
// even one, 9007199254740992.
TEST(JsonWriterTest, WritesIntegersThroughTheNearestDoubleOnlyInCompactForm) {
  struct Row {
    std::function<void(JsonWriter&)> emit;
    const char* compact;
    const char* exact;
  };
  // The largest uint64_t rounds up to 2^64, whose shortest round-trip digits padded with zeros are
  // 18446744073709552000. The smallest int64_t is an exact double, yet it prints as
  // -9223372036854776000 for the same reason.
  const Row rows[] = {
      {[](JsonWriter& w) { w.unsigned_integer(0); }, "0", "0"},
      {[](JsonWriter& w) { w.unsigned_integer(1); }, "1", "1"},
      {[](JsonWriter& w) { w.unsigned_integer(9007199254740992u); }, "9007199254740992", "9007199254740992"},
      {[](JsonWriter& w) { w.unsigned_integer(9007199254740993u); }, "9007199254740992", "9007199254740993"},
      {[](JsonWriter& w) { w.unsigned_integer(std::numeric_limits<uint64_t>::max()); }, "18446744073709552000",
       "18446744073709551615"},
      {[](JsonWriter& w) { w.signed_integer(-1); }, "-1", "-1"},
      {[](JsonWriter& w) { w.signed_integer(-9007199254740993); }, "-9007199254740992", "-9007199254740993"},
      {[](JsonWriter& w) { w.signed_integer(std::numeric_limits<int64_t>::min()); }, "-9223372036854776000",
       "-9223372036854775808"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.exact);
    EXPECT_EQ(compact(row.emit), row.compact);
    EXPECT_EQ(pretty(row.emit), row.exact);
    EXPECT_EQ(single_line(row.emit), row.exact);
  }
}

// JSON has no token for infinity or NaN. The compact form fails, while the single-line form puts
// null in that place and carries on.
TEST(JsonWriterTest, CompactFormRejectsNonFiniteNumbers) {
  const double values[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double value : values) {
    SCOPED_TRACE(value);
    // The valid 1 in front shows that one bad element fails the whole compact document, with no
    // partial text returned.
    const JsonValue array = JsonArray{unsigned_number(1), double_number(value)};
    auto result = encode_compact(array);
    // Stops the test on an unexpected success, because the next check reads error().
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "invalid float value");
    EXPECT_EQ(encode_single_line(array), "[1,null]");
  }
}

TEST(JsonWriterTest, EscapesOnlyQuotesBackslashesAndControls) {
  struct Row {
    std::string text;
    std::string escaped;
  };
  const Row rows[] = {
      {std::string("\x00\x1f\x7f/\xC3\xA9", 6), "\"\\u0000\\u001f\x7f/\xC3\xA9\""},
      {"\b\t\n\x0b\f\r", "\"\\b\\t\\n\\u000b\\f\\r\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"</script>" + kGrinningFace, "\"</script>" + kGrinningFace + "\""},
      {"", "\"\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.escaped);
    // Existing content shows that append_escaped adds to the string and does not replace it.
    std::string out = "prefix";
    append_escaped(out, row.text);
    EXPECT_EQ(out, "prefix" + row.escaped);
    // Keys take the same escaping in every encoding.
    const JsonValue object = JsonObject{{row.text, JsonValue(row.text)}};
    EXPECT_EQ(encode_compact(object).value(), "{" + row.escaped + ":" + row.escaped + "}");
    EXPECT_EQ(encode_single_line(object), "{" + row.escaped + ":" + row.escaped + "}");
    EXPECT_EQ(encode_pretty(object), "{\n  " + row.escaped + ": " + row.escaped + "\n}");
  }
}

// Order is decided by UTF-16 code units, with a prefix ahead of longer keys: "a", then "a_b", then
// "ab", as '_' is 5F and 'b' is 62. Newline (0A) sorts before "A" (41); comparing the escaped text
// would reverse them, because a backslash is 5C.
TEST(JsonWriterTest, CompactFormSortsKeysByUtf16CodeUnits) {
  struct Row {
    std::vector<std::string> keys;  // In the order written; values count from 1.
    std::string expected;
  };
  const Row rows[] = {
      {{"a", "B"}, R"({"B":2,"a":1})"},
      {{"ab", "a_b", "a"}, R"({"a":3,"a_b":2,"ab":1})"},
      {{"a", ""}, R"({"":2,"a":1})"},
      {{kFullwidthZ, kGrinningFace}, "{\"" + kGrinningFace + "\":2,\"" + kFullwidthZ + "\":1}"},
      // U+FB33 against U+1F602: the surrogate pair again comes first.
      {{"\xEF\xAC\xB3", "\xF0\x9F\x98\x82"}, "{\"\xF0\x9F\x98\x82\":2,\"\xEF\xAC\xB3\":1}"},
      {{"\xC3\xA9", "z"}, "{\"z\":2,\"\xC3\xA9\":1}"},
      // Decided on the characters, not on their escapes.
      {{"A", "\n"}, R"({"\n":2,"A":1})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(compact([&](JsonWriter& w) {
                w.begin_object();
                uint64_t n = 0;
                for (const auto& key : row.keys) {
                  w.key(key);
                  // Numbering values in writing order proves that a value moves together with its
                  // key when the members are sorted.
                  w.unsigned_integer(++n);
                }
                w.end_object();
              }),
              row.expected);
  }
}

// The keys are given with the emoji first, but JsonObject holds them in byte order, and the
// single-line form writes that order as held. The compact form has to sort again, and the pair
// changes places.
TEST(JsonWriterTest, DeclarationOrderFormsKeepTheHeldByteOrder) {
  const JsonValue object = JsonObject{{kGrinningFace, unsigned_number(2)}, {kFullwidthZ, unsigned_number(1)}};
  EXPECT_EQ(encode_single_line(object), "{\"" + kFullwidthZ + "\":1,\"" + kGrinningFace + "\":2}");
  EXPECT_EQ(encode_compact(object).value(), "{\"" + kGrinningFace + "\":2,\"" + kFullwidthZ + "\":1}");
}

// Sorting applies at every depth, while array elements stay where they were written. Key "b" is
// written three times with other keys in between, and only "third" survives.
TEST(JsonWriterTest, CompactFormSortsNestedObjectsAndKeepsTheLastOfRepeatedKeys) {
  EXPECT_EQ(compact([](JsonWriter& w) {
              w.begin_object();
              w.key("z");
              w.begin_array();
              w.begin_object();
              w.key("y");
              w.unsigned_integer(1);
              w.key("x");
              // An object as the value of a later key: "x" must move ahead of "y" with its own
              // members already sorted, so "a" precedes "b" inside it.
              w.begin_object();
              w.key("b");
              w.null();
              w.key("a");
              w.boolean(false);
              w.end_object();
              w.end_object();
              w.begin_object();
              w.end_object();
              w.end_array();
              w.key("b");
              w.string("first");
              w.key("a");
              w.boolean(true);
              w.key("b");
              w.string("second");
              w.key("c");
              w.begin_array();
              w.end_array();
              w.key("b");
              w.string("third");
              w.end_object();
            }),
            R"({"a":true,"b":"third","c":[],"z":[{"x":{"a":false,"b":null},"y":1},{}]})");
}

// One tree in three forms. The double 2.0 sits beside the integer 1 to show that just the compact
// form drops the fraction.
TEST(JsonWriterTest, WritesTheThreeFormsOfAValue) {
  const JsonValue value = JsonObject{
      {"b", JsonArray{unsigned_number(1), double_number(2.0), JsonObject{}}},
      {"a", "x"},
      {"c", JsonArray{}},
  };
  EXPECT_EQ(encode_pretty(value), R"({
  "a": "x",
  "b": [
    1,
    2.0,
    {}
  ],
  "c": []
})");
  EXPECT_EQ(encode_single_line(value), R"({"a":"x","b":[1,2.0,{}],"c":[]})");
  EXPECT_EQ(encode_compact(value).value(), R"({"a":"x","b":[1,2,{}],"c":[]})");
}

// An empty container closes on the same line at any depth, while a container that holds one still
// breaks and indents by two spaces per level.
TEST(JsonWriterTest, WritesEmptyContainersWithoutLineBreaks) {
  struct Row {
    JsonValue value;
    const char* pretty;
  };
  const Row rows[] = {
      {JsonObject{}, "{}"},
      {JsonArray{}, "[]"},
      {JsonArray{JsonArray{}, JsonObject{}}, "[\n  [],\n  {}\n]"},
      {JsonObject{{"a", JsonObject{{"b", JsonArray{}}}}}, "{\n  \"a\": {\n    \"b\": []\n  }\n}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pretty);
    EXPECT_EQ(encode_pretty(row.value), row.pretty);
  }
}

// An event whose nested keys are given out of order and whose command is left unset, so the
// encoder has to sort, and has to write null for the missing command.
Event worked_example_event() {
  Event event;
  event.sequence = 1;
  event.timestamp = "2025-03-01T12:00:00Z";
  event.kind = "tool";
  event.tool = "lint";
  event.input = JsonObject{{"path", "src"}, {"level", unsigned_number(2)}};
  event.output = JsonObject{{"warnings", unsigned_number(0)}, {"ratio", double_number(0.5)}, {"note", "tab\there"}};
  event.exit_code = 0;
  event.previous_hash = kGenesis;
  // Must not show up in the encoded text: the hash input leaves out the event's own hash but keeps
  // previous_hash, which ties the event to the one before it.
  event.hash = "not part of the input";
  return event;
}

// The tab in "note" appears as a backslash and a t, since the expected text is a raw string. The
// unset command appears as null, so the set of keys stays the same for events without one.
TEST(RecordJsonTest, EncodesTheEventHashInputCanonically) {
  const Event event = worked_example_event();
  EXPECT_EQ(text_or_error(encode_event_hash_input(event)),
            R"({"artifacts":[],"command":null,"exit_code":0,"input":{"level":2,"path":"src"},"kind":"tool",)"
            R"("output":{"note":"tab\there","ratio":0.5,"warnings":0},"previous_hash":")" +
                kGenesis + R"(","sequence":1,"timestamp":"2025-03-01T12:00:00Z","tool":"lint"})");
}

// The hash input spells out absent fields as null, while the stored record drops the key. An empty
// command is not an absent one: both texts keep it as [].
TEST(RecordJsonTest, WritesAbsentCommandAndExitCodeAsNullOnlyInTheHashInput) {
  struct Row {
    const char* name;
    std::optional<std::vector<std::string>> command;
    std::optional<int32_t> exit_code;
    const char* hash_input;  // The members between "artifacts" and "input".
    const char* stored;      // The members between "tool" and "input".
  };
  const Row rows[] = {
      {"absent", std::nullopt, std::nullopt, R"("command":null,"exit_code":null,)", ""},
      {"empty command", std::vector<std::string>{}, -1, R"("command":[],"exit_code":-1,)", R"("command":[],)"},
      {"words", std::vector<std::string>{"make", "a b"}, 2, R"("command":["make","a b"],"exit_code":2,)",
       R"("command":["make","a b"],)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Event event;
    // kind, timestamp, input and output keep their defaults, which is why the expected texts show
    // "" and null for them.
    event.sequence = 3;
    event.tool = "t";
    event.command = row.command;
    event.exit_code = row.exit_code;
    event.artifacts = {Artifact{"out.bin", "d2", 12}};
    event.previous_hash = "p";
    event.hash = "h";
    // Built apart from the stored column because the stored record puts exit_code after output,
    // away from command. In the hash input the two are neighbours through sorting.
    const std::string exit_code = row.exit_code ? R"("exit_code":)" + std::to_string(*row.exit_code) + "," : "";
    EXPECT_EQ(text_or_error(encode_event_hash_input(event)),
              std::string(R"({"artifacts":[{"bytes":12,"path":"out.bin","sha256":"d2"}],)") + row.hash_input +
                  R"("input":null,"kind":"","output":null,"previous_hash":"p","sequence":3,"timestamp":"","tool":"t"})");
    // Unlike the hash input, the stored record ends with the event's own hash, and its artifact
    // members run path, sha256, bytes instead of sorted.
    EXPECT_EQ(single_line([&](JsonWriter& w) { write_record(w, event); }),
              std::string(R"({"sequence":3,"timestamp":"","kind":"","tool":"t",)") + row.stored +
                  R"("input":null,"output":null,)" + exit_code +
                  R"("artifacts":[{"path":"out.bin","sha256":"d2","bytes":12}],"previous_hash":"p","hash":"h"})");
  }
}

// A receipt with every top-level part filled, shared by the stored-form and bundle tests so that
// both describe the same data. Its chain_head equals the hash of its last event.
Receipt sealed_receipt() {
  Receipt receipt;
  receipt.format = "F";
  receipt.receipt_id = "vt_1";
  receipt.created_at = "2025-03-01T12:00:00Z";
  receipt.updated_at = "2025-03-01T12:00:05Z";
  receipt.state = ReceiptState::kSealed;
  // Subject, Policy and Proof are filled by position, so reordering their members would silently
  // move these texts to other keys; the expected outputs below would then differ.
  receipt.subject = Subject{"Lint", "ci", "ticket-7", {"repo"}};
  receipt.policy = Policy{30, true, {}};
  Event event;
  event.sequence = 1;
  event.timestamp = "2025-03-01T12:00:01Z";
  event.kind = "command";
  event.tool = "make";
  event.command = std::vector<std::string>{"make", "lint"};
  event.input = JsonObject{};
  event.output = JsonObject{{"ok", true}};
  event.exit_code = -1;
  event.artifacts = {Artifact{"out.txt", "d2", 12}};
  event.previous_hash = "h0";
  event.hash = "h1";
  receipt.events.push_back(event);
  receipt.chain_head = "h1";
  receipt.proof = Proof{"Ed25519", "PUB=", "2025-03-01T12:00:05Z", "d1", "SIG="};
  return receipt;
}

// Fixes the stored layout: members follow declaration order, not sorted order, and the proof comes
// last.
TEST(RecordJsonTest, StoresAReceiptInDeclarationOrder) {
  EXPECT_EQ(encode_pretty(sealed_receipt()), R"({
  "format": "F",
  "receipt_id": "vt_1",
  "created_at": "2025-03-01T12:00:00Z",
  "updated_at": "2025-03-01T12:00:05Z",
  "state": "sealed",
  "subject": {
    "summary": "Lint",
    "actor": "ci",
    "authorization": "ticket-7",
    "scope": [
      "repo"
    ]
  },
  "policy": {
    "retention_days": 30,
    "default_sensitive_keys": true,
    "redact_environment": []
  },
  "events": [
    {
      "sequence": 1,
      "timestamp": "2025-03-01T12:00:01Z",
      "kind": "command",
      "tool": "make",
      "command": [
        "make",
        "lint"
      ],
      "input": {},
      "output": {
        "ok": true
      },
      "exit_code": -1,
      "artifacts": [
        {
          "path": "out.txt",
          "sha256": "d2",
          "bytes": 12
        }
      ],
      "previous_hash": "h0",
      "hash": "h1"
    }
  ],
  "chain_head": "h1",
  "proof": {
    "algorithm": "Ed25519",
    "public_key": "PUB=",
    "signed_at": "2025-03-01T12:00:05Z",
    "bundle_sha256": "d1",
    "signature": "SIG="
  }
})");
}

// The bundle sorts keys at each level and has no proof key. Here the event does carry its own
// hash, unlike in the event hash input.
TEST(RecordJsonTest, BundleIsTheCompactReceiptWithoutProof) {
  EXPECT_EQ(text_or_error(encode_bundle(sealed_receipt())),
            R"({"chain_head":"h1","created_at":"2025-03-01T12:00:00Z","events":[{"artifacts":[{"bytes":12,)"
            R"("path":"out.txt","sha256":"d2"}],"command":["make","lint"],"exit_code":-1,"hash":"h1","input":{},)"
            R"("kind":"command","output":{"ok":true},"previous_hash":"h0","sequence":1,)"
            R"("timestamp":"2025-03-01T12:00:01Z","tool":"make"}],"format":"F","policy":)"
            R"({"default_sensitive_keys":true,"redact_environment":[],"retention_days":30},"receipt_id":"vt_1",)"
            R"("state":"sealed","subject":{"actor":"ci","authorization":"ticket-7","scope":["repo"],)"
            R"("summary":"Lint"},"updated_at":"2025-03-01T12:00:05Z"})");
}

// state is not set, so this also pins "open" as the default. A missing proof drops its key and is
// not written as null, while an empty event list stays as [].
TEST(RecordJsonTest, LeavesOutTheProofOfAnOpenReceipt) {
  Receipt receipt;
  receipt.format = "F";
  receipt.receipt_id = "vt_2";
  receipt.created_at = "c";
  receipt.updated_at = "u";
  receipt.subject = Subject{"s", "a", "z", {}};
  receipt.policy = Policy{7, true, {"TOKEN"}};
  receipt.chain_head = kGenesis;
  const std::string expected = R"({"format":"F","receipt_id":"vt_2","created_at":"c","updated_at":"u","state":"open",)"
                               R"("subject":{"summary":"s","actor":"a","authorization":"z","scope":[]},)"
                               R"("policy":{"retention_days":7,"default_sensitive_keys":true,)"
                               R"("redact_environment":["TOKEN"]},"events":[],"chain_head":")" +
                               kGenesis + R"("})";
  EXPECT_EQ(encode_single_line(receipt), expected);
  // A proof, if held, is still not part of the bundle.
  receipt.proof = Proof{"Ed25519", "k", "t", "d", "s"};
  EXPECT_EQ(text_or_error(encode_bundle(receipt)).find("proof"),
            std::string::npos);
}

// The expected text ends at the closing brace, so encode_pretty adds no final newline.
TEST(RecordJsonTest, WritesTheKeyFileText) {
  const KeyFile key{"Ed25519", "c2VlZA==", "cHVibGlj"};
  EXPECT_EQ(encode_pretty(key),
            "{\n  \"algorithm\": \"Ed25519\",\n  \"private_key\": \"c2VlZA==\",\n  \"public_key\": \"cHVibGlj\"\n}");
}

// Binary mode prevents newline translation, and the stream buffer iterators keep whitespace, so
// the bytes arrive unchanged. A file that cannot be opened yields an empty string.
std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The published canonicalization vectors: each input, read and written in
// compact form, gives the output file byte for byte.
TEST(JsonWriterTest, MatchesTheRfc8785Vectors) {
  // VT_TEST_DATA has to be defined as a path at compile time.
  const std::filesystem::path root = std::filesystem::path(VT_TEST_DATA) / "rfc8785";
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(root / "input")) inputs.push_back(entry.path());
  // Directory iteration has no specified order; sorting makes the run repeatable.
  std::sort(inputs.begin(), inputs.end());
  // Without this, an empty input directory would let the test pass with nothing compared.
  ASSERT_FALSE(inputs.empty());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    auto value = parse_json_value(read_whole_file(input));
    // A parse or encode failure ends the whole test here, since value() is read next. A mere text
    // mismatch below lets the remaining vectors run.
    ASSERT_TRUE(value.ok()) << value.error().message;
    auto encoded = encode_compact(value.value());
    ASSERT_TRUE(encoded.ok()) << encoded.error().message;
    // The output has the same file name as its input, and a trailing newline in it would count as
    // a difference.
    EXPECT_EQ(encoded.value(), read_whole_file(root / "output" / input.filename()));
  }
}

}  // namespace
}  // namespace vt::format
