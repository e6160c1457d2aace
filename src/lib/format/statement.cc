/*
 * Turns a receipt into a one-line in-toto statement and splits such a statement back into its
 * parts. SubjectList has to be filled before encoding starts, because the subjects are written
 * ahead of the predicate; a streamed receipt is therefore gone through twice, once for its
 * subjects and once for its events. Reading builds the subject as a JSON value but leaves the
 * predicate as a view into the payload.
 */
#include "format/statement.h"

#include <optional>
#include <utility>

#include "format/field_codec.h"
#include "format/json_scanner.h"
#include "format/ordered_writer.h"
#include "format/record_reader.h"
#include "format/record_tables.h"

namespace vt::format {
namespace {

// Found by name at compile time. The assertion stops the build if the member is renamed; otherwise
// no index would match in write_predicate and the head's own events would be written.
constexpr size_t kReceiptEvents = member_index<Receipt>("events");
static_assert(kReceiptEvents != kNoMember);

void write_subjects(JsonWriter& w, std::span<const StatementSubject> subjects) {
  w.begin_array();
  for (const StatementSubject& subject : subjects) {
    w.begin_object();
    w.key("name");
    w.string(subject.name);
    w.key("digest");
    w.begin_object();
    w.key("sha256");
    w.string(subject.sha256);
    w.end_object();
    w.end_object();
  }
  w.end_array();
}

// The receipt as write_record writes it, with its events taken from
// `events` in place of the head's own.
Status write_predicate(JsonWriter& w, const Receipt& head, const EventSource& events) {
  w.begin_object();
  for (size_t at = 0; at < RecordSchema<Receipt>::kMembers.size(); ++at) {
    const RecordMember<Receipt>& m = RecordSchema<Receipt>::kMembers[at];
    if (m.optional && !m.present(head)) continue;
    w.key(m.name);
    if (at != kReceiptEvents) {
      m.write(w, head);
      continue;
    }
    w.begin_array();
    // On failure this returns with the array and object still open; encode_statement then returns
    // the error and drops the partial text.
    VT_RETURN_IF_ERROR(events([&](const Event& event) { write_record(w, event); }));
    w.end_array();
  }
  w.end_object();
  return {};
}

}  // namespace

// Slot 0 is held for the receipt from the start, so set_receipt may come before or after add_event
// and the artifacts still follow it.
SubjectList::SubjectList() : subjects_(1) {}

void SubjectList::set_receipt(std::string receipt_id, std::string bundle_sha256) {
  subjects_[0] = {std::move(receipt_id), std::move(bundle_sha256)};
}

void SubjectList::add_event(const Event& event) {
  for (const Artifact& artifact : event.artifacts) {
    // Path and digest together form the key: one path seen with digests A, B, A gives two
    // subjects, A then B.
    if (seen_.emplace(artifact.path, artifact.sha256).second) subjects_.push_back({artifact.path, artifact.sha256});
  }
}

// Must build the same names, nesting and order as write_subjects, since verification compares this
// value with the subject read from a statement.
JsonValue SubjectList::to_json() const {
  JsonArray array;
  for (const StatementSubject& subject : subjects_) {
    JsonObject digest{{"sha256", subject.sha256}};
    array.emplace_back(JsonObject{{"name", subject.name}, {"digest", std::move(digest)}});
  }
  return array;
}

Result<std::string> encode_statement(const Receipt& head, std::span<const StatementSubject> subjects,
                                     const EventSource& events) {
  SingleLineWriter w;
  w.begin_object();
  w.key("_type");
  w.string(kStatementType);
  w.key("subject");
  write_subjects(w, subjects);
  w.key("predicateType");
  w.string(head.format);
  w.key("predicate");
  VT_RETURN_IF_ERROR(write_predicate(w, head, events));
  w.end_object();
  return w.finish();
}

std::string encode_statement(const Receipt& receipt) {
  SubjectList subjects;
  // A receipt without a proof gets an empty digest for its first subject.
  subjects.set_receipt(receipt.receipt_id, receipt.proof ? receipt.proof->bundle_sha256 : std::string());
  for (const Event& event : receipt.events) subjects.add_event(event);
  auto encoded = encode_statement(receipt, subjects.subjects(), [&](const EventSink& each) {
    for (const Event& event : receipt.events) each(event);
    return Status();
  });
  // Events held in memory cannot fail to be handed over.
  return std::move(encoded).value();
}

Result<StatementText> read_statement(std::string_view payload) {
  // The predicate sits one level down: a receipt nested as deep as a stored
  // receipt may be must still be readable inside its statement.
  JsonScanner s(payload, JsonScanner::kMaxDepth + 1);
  StatementText statement;
  // _type, subject, predicateType, predicate: each once.
  constexpr std::string_view kNames[] = {"_type", "subject", "predicateType", "predicate"};
  // Shares its indexes with kNames and the switch cases below, so the three must be changed
  // together.
  bool seen[4] = {};
  const int c = s.peek_token();
  const bool ok = c == '{' ? s.read_object([&](const std::string& key, size_t key_end) {
    size_t index = 0;
    while (index < 4 && kNames[index] != key) ++index;
    if (index == 4) return s.skip_value();
    if (seen[index]) return s.fail_at("duplicate field `" + key + "`", key_end);
    seen[index] = true;
    switch (index) {
      case 0: return read_text(s, &statement.type);
      case 1: return s.read_value(&statement.subject);
      case 2: return read_text(s, &statement.predicate_type);
      default: {
        // Called for its effect on the position, so that `begin` is taken at the value's first
        // token.
        s.peek_token();
        const size_t begin = s.position();
        if (!s.skip_value()) return false;
        statement.predicate = payload.substr(begin, s.position() - begin);
        return true;
      }
    }
  }) : s.fail_invalid_type("struct Statement");
  if (!ok || !s.finish()) return s.error();
  // Missing members are reported in kNames order: with both `subject` and `predicate` absent, the
  // message names `subject`.
  for (size_t index = 0; index < 4; ++index) {
    if (!seen[index]) {
      fail_missing_field(s, kNames[index]);
      return s.error();
    }
  }
  return statement;
}

}  // namespace vt::format
