// Every single-byte change of a stored sealed receipt must either stop it
// from loading, make verification fail, or leave the loaded receipt exactly
// as it was (white space between tokens, an equivalent escape or number
// spelling). Anything else would be a change that the signature misses.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "format/json_reader.h"
#include "format/receipt_file.h"
#include "format/record_json.h"
#include "format/utf8.h"
#include "integrity/digest.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "integrity/verify.h"
#include "support/fakes.h"

namespace vt::integrity {
namespace {

using format::JsonArray;
using format::JsonNumber;
using format::JsonObject;

format::Artifact artifact(std::string path, std::string_view content) {
  return {std::move(path), digest_hex(content).value(), content.size()};
}

// A receipt that uses every kind of member: command words, artifacts, an
// absent and a negative exit code, nested input and output with numbers of
// all three kinds, escapes, a non-ASCII character, and values removed by
// both kinds of redaction.
format::Receipt sample_receipt() {
  auto created = create_receipt({"publish docs \xC2\xB7 site", "ci-bot", "ticket \"7\"",
                                 {"docs", "site"}},
                                {30, true, {}}, test::any_clock());
  EXPECT_TRUE(created.ok());
  format::Receipt receipt = std::move(created).value();

  NewEvent run;
  run.kind = "command";
  run.tool = "process";
  run.command = std::vector<std::string>{"deploy", "--token=s3cr3t-value", "site"};
  run.input = JsonObject{{"cwd", "/srv/docs"}};
  run.output = JsonObject{
      {"stdout", JsonObject{{"text", "pushed with s3cr3t-value\n\tdone"}, {"truncated", false}}},
      {"stderr", JsonObject{{"text", "warn: \x1f slow\\"}, {"truncated", false}}},
      {"duration_ms", JsonNumber::from_unsigned(1250)},
      {"spawn_error", nullptr}};
  run.exit_code = 0;
  run.artifacts = {artifact("site/index.html", "<html></html>"), artifact("site/app.js", "")};
  run.redactions = {"s3cr3t-value"};

  NewEvent call;
  call.kind = "tool";
  call.tool = "http";
  call.input = JsonObject{
      {"url", "https://example.invalid/api?q=1"},
      {"headers", JsonObject{{"Authorization", "Bearer abc"}, {"accept", "json"}}},
      {"retries", JsonNumber::from_unsigned(3)},
      {"ratio", JsonNumber::from_double(0.25)},
      {"whole", JsonNumber::from_double(1.0)},
      {"offset", JsonNumber::from_negative(-12)},
      {"flags", JsonArray{true, false, nullptr, JsonArray{}, JsonObject{}}}};
  call.output = JsonObject{{"status", JsonNumber::from_unsigned(201)}, {"api_token", "xyz"}};

  NewEvent approval;
  approval.kind = "approval";
  approval.tool = "review";
  approval.output = "approved";
  approval.exit_code = -1;

  for (NewEvent* event : {&run, &call, &approval}) {
    EXPECT_TRUE(append_event(receipt, std::move(*event), test::any_clock(), test::no_environment()).ok());
  }
  auto key = generate_key_file();
  EXPECT_TRUE(key.ok());
  EXPECT_TRUE(seal_receipt(receipt, key.value(), test::any_clock()).ok());
  return receipt;
}

// Characters that matter to the syntax: white space, string and escape
// delimiters, number letters, separators, and the start of an HTML page.
constexpr char kSyntax[] = {' ', '"', '\\', '0', 'e', '-', ',', '}', ']', ':', '<'};
constexpr size_t kSyntaxCount = sizeof kSyntax;

// A few printable replacements for the byte at `at`: a neighbour of the same
// class (the change most likely to keep the document well-formed; a line
// feed becomes a space), the other letter case (hex digits, names), and two
// syntax characters that rotate with the offset, so that every one of them
// is tried all over the document while the run stays short.
std::vector<char> replacements(size_t at, char original) {
  std::vector<char> out;
  auto add = [&](char c) {
    if (c != original && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  };
  if (original >= '0' && original <= '9') {
    add(static_cast<char>('0' + (original - '0' + 1) % 10));
  } else if (original >= 'a' && original <= 'z') {
    add(static_cast<char>('a' + (original - 'a' + 1) % 26));
    add(static_cast<char>(original - 'a' + 'A'));
  } else if (original >= 'A' && original <= 'Z') {
    add(static_cast<char>('A' + (original - 'A' + 1) % 26));
    add(static_cast<char>(original - 'A' + 'a'));
  } else if (original == '\n') {
    add(' ');
  } else if (original >= ' ' && original < '~') {
    add(static_cast<char>(original + 1));
  }
  add(kSyntax[at % kSyntaxCount]);
  add(kSyntax[(at + kSyntaxCount / 2) % kSyntaxCount]);
  return out;
}

enum class Outcome { kNotLoaded, kInvalid, kValid };

// Loads `text` as load_receipt loads a file's content.
Outcome classify(std::string_view text, format::Receipt& loaded) {
  if (!format::is_valid_utf8(text)) return Outcome::kNotLoaded;
  auto receipt = format::decode_receipt(text);
  if (!receipt.ok()) return Outcome::kNotLoaded;
  loaded = std::move(receipt).value();
  return verify_receipt(loaded).valid ? Outcome::kValid : Outcome::kInvalid;
}

TEST(TamperTest, NoSingleByteChangeVerifiesUnlessMeaningIsUnchanged) {
  const format::Receipt sealed = sample_receipt();
  ASSERT_TRUE(verify_receipt(sealed).valid);
  // The bytes write_receipt stores.
  const std::string stored = format::encode_pretty(sealed);

  size_t not_loaded = 0;
  size_t invalid = 0;
  size_t unchanged_valid = 0;
  std::vector<std::string> defects;
  std::string variant = stored;
  for (size_t at = 0; at < stored.size(); ++at) {
    for (char c : replacements(at, stored[at])) {
      variant[at] = c;
      format::Receipt loaded;
      switch (classify(variant, loaded)) {
        case Outcome::kNotLoaded:
          ++not_loaded;
          break;
        case Outcome::kInvalid:
          ++invalid;
          break;
        case Outcome::kValid:
          // Equal records and equal stored bytes: the change was only in
          // spelling, never in content.
          if (loaded == sealed && format::encode_pretty(loaded) == stored) {
            ++unchanged_valid;
          } else {
            size_t from = at < 30 ? 0 : at - 30;
            defects.push_back("offset " + std::to_string(at) + " '" + stored[at] + "' -> '" + c +
                              "' near: " + stored.substr(from, 60));
          }
          break;
      }
    }
    variant[at] = stored[at];
  }

  std::cout << "[tamper] " << stored.size() << " bytes, "
            << not_loaded + invalid + unchanged_valid + defects.size()
            << " variants: " << not_loaded << " not loaded, " << invalid << " invalid, "
            << unchanged_valid << " valid with unchanged content, " << defects.size()
            << " valid with changed content\n";
  ::testing::Test::RecordProperty("not_loaded", static_cast<int>(not_loaded));
  ::testing::Test::RecordProperty("invalid", static_cast<int>(invalid));
  ::testing::Test::RecordProperty("valid_unchanged", static_cast<int>(unchanged_valid));

  for (size_t i = 0; i < defects.size() && i < 20; ++i) ADD_FAILURE() << defects[i];
  EXPECT_TRUE(defects.empty()) << defects.size() << " changed receipts still verify";
  // The run must have exercised all three outcomes: white space between
  // tokens can change, and most changes are caught by the chain or the
  // signature rather than by the reader.
  EXPECT_GT(unchanged_valid, 0u);
  EXPECT_GT(invalid, 0u);
  EXPECT_GT(not_loaded, 0u);
}

// verify reads a file once, front to back, without holding its events:
// on every variant it must come to what loading the whole receipt and
// verifying it comes to, message for message.
TEST(TamperTest, StreamedVerificationAgreesOnEverySingleByteChange) {
  const format::Receipt sealed = sample_receipt();
  const std::string stored = format::encode_pretty(sealed);
  auto verdict = [](const Result<VerificationReport>& report) {
    return report.ok() ? report_json(report.value()) : report.error().message;
  };
  size_t disagreements = 0;
  std::string variant = stored;
  for (size_t at = 0; at < stored.size(); ++at) {
    for (char c : replacements(at, stored[at])) {
      variant[at] = c;
      // Files are checked for UTF-8 before either reading.
      if (!format::is_valid_utf8(variant)) continue;
      auto loaded = format::decode_receipt(variant);
      const std::string expected =
          loaded.ok() ? report_json(verify_receipt(loaded.value())) : loaded.error().message;
      const std::string streamed = verdict(verify_receipt_text(variant));
      if (streamed != expected && ++disagreements <= 10) {
        ADD_FAILURE() << "offset " << at << " '" << stored[at] << "' -> '" << c << "': " << streamed
                      << " instead of " << expected;
      }
    }
    variant[at] = stored[at];
  }
  EXPECT_EQ(disagreements, 0u);
  EXPECT_EQ(verdict(verify_receipt_text(stored)), report_json(verify_receipt(sealed)));
}

}  // namespace
}  // namespace vt::integrity
