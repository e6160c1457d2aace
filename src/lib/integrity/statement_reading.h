#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/records.h"
#include "format/statement.h"
#include "integrity/verify.h"

namespace vt::integrity {

// What the verification of a receipt tells its statement, gathered as the
// verification reads it, so that the receipt need not be read once more
// for it: every member but the events, their count, and the statement's
// subjects. The subjects are whole when the receipt is valid (a reading
// shows its check every event only then).
class StatementReading final : public ReadingCheck {
 public:
  void start(const format::Receipt&) override { subjects_ = format::SubjectList(); }
  void event(const format::Event& event) override { subjects_.add_event(event); }
  std::optional<std::string> finish(const format::Receipt&, uint64_t) override { return std::nullopt; }
  void ended(const format::Receipt& receipt, uint64_t event_count) override {
    head_ = receipt;
    event_count_ = event_count;
    subjects_.set_receipt(receipt.receipt_id, receipt.proof ? receipt.proof->bundle_sha256 : std::string());
  }

  // The receipt without its events, once a reading has ended.
  const format::Receipt& head() const { return head_; }
  uint64_t event_count() const { return event_count_; }
  const format::SubjectList& subjects() const { return subjects_; }

 private:
  format::Receipt head_;
  uint64_t event_count_ = 0;
  format::SubjectList subjects_;
};

}  // namespace vt::integrity
