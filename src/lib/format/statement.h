#pragma once

#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/json_value.h"
#include "format/receipt_stream.h"
#include "format/records.h"
#include "result.h"

namespace vt::format {

// An in-toto Statement (v1) about a sealed receipt: the receipt is its
// predicate, and what it names (the receipt, the artifacts its events
// hashed) are its subjects, so that tools which match attestations to
// files by digest find the receipt from any of them.

inline constexpr std::string_view kStatementType = "https://in-toto.io/Statement/v1";

struct StatementSubject {
  std::string name;
  std::string sha256;
  friend bool operator==(const StatementSubject&, const StatementSubject&) = default;
};

// The subjects of a receipt's statement: first the receipt itself (its id,
// and the digest of its signed bytes), then each artifact's path and
// digest the first time the pair appears. An artifact rebuilt during the
// job appears once for each digest it had, since consumers match by digest.
class SubjectList {
 public:
  SubjectList();
  // Names the receipt, the first subject (unnamed until then): a receipt
  // read as a stream may state its id and digest after its events.
  void set_receipt(std::string receipt_id, std::string bundle_sha256);
  // Adds the event's artifacts not seen yet, in their order.
  void add_event(const Event& event);
  const std::vector<StatementSubject>& subjects() const { return subjects_; }
  // The subjects as the statement's `subject` member reads back.
  JsonValue to_json() const;

 private:
  std::vector<StatementSubject> subjects_;
  std::set<std::pair<std::string, std::string>> seen_;
};

// Hands a receipt's events, in order, to `each`; fails as reading them does.
using EventSource = std::function<Status(const EventSink& each)>;

// The statement as one line of JSON: `_type`, `subject`, `predicateType`
// (the receipt's format) and `predicate`, the receipt in its single-line
// form. The predicate is the receipt as stored, not re-canonicalised: its
// members in their stored order and its numbers as read (1.0 stays 1.0,
// 2^64-1 stays exact), which the canonical form would round. `head` gives
// every member but the events, which come from `events` so that a large
// receipt need not be held whole. Fails only as `events` does.
Result<std::string> encode_statement(const Receipt& head, std::span<const StatementSubject> subjects,
                                     const EventSource& events);

// The same for a receipt held whole.
std::string encode_statement(const Receipt& receipt);

// What a statement says, with its predicate left as text: the predicate is
// a whole receipt, read later by the receipt readers (streamed if need be).
struct StatementText {
  std::string type;
  JsonValue subject;
  std::string predicate_type;
  // Within the text given to read_statement.
  std::string_view predicate;
};

// Reads a statement: one JSON object (valid UTF-8 is the caller's check)
// holding `_type` and `predicateType` as strings, `subject` and `predicate`
// as any value, each once; members of other names are read past, as
// in-toto asks of consumers. The predicate is checked for syntax, not
// built. Fails (kInvalidInput) with the JSON reader's message, or "missing
// field `<name>`", "duplicate field `<name>`", or the reader's type message.
Result<StatementText> read_statement(std::string_view payload);

}  // namespace vt::format
