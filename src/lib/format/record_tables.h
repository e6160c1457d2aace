#pragma once

#include <array>
#include <string_view>

#include "format/record_reader.h"
#include "format/record_schema.h"
#include "format/records.h"

namespace vt::format {

// The schema of each record of the receipt document and of the key file:
// the one place that lists members, in declaration order. The reader, the
// stored and single-line writers, the event hash input and the bundle all
// walk these tables.

template <>
struct RecordSchema<Subject> {
  static constexpr std::string_view kName = "Subject";
  static constexpr UnknownMembers kUnknown = UnknownMembers::kReject;
  static constexpr std::array kMembers{
      member<&Subject::summary>("summary"),
      member<&Subject::actor>("actor"),
      member<&Subject::authorization>("authorization"),
      member<&Subject::scope>("scope"),
  };
};

template <>
struct RecordSchema<Policy> {
  static constexpr std::string_view kName = "Policy";
  static constexpr UnknownMembers kUnknown = UnknownMembers::kReject;
  static constexpr std::array kMembers{
      member<&Policy::retention_days>("retention_days"),
      member<&Policy::default_sensitive_keys>("default_sensitive_keys"),
      member<&Policy::redact_environment>("redact_environment"),
  };
};

template <>
struct RecordSchema<Artifact> {
  static constexpr std::string_view kName = "Artifact";
  static constexpr UnknownMembers kUnknown = UnknownMembers::kReject;
  static constexpr std::array kMembers{
      member<&Artifact::path>("path"),
      member<&Artifact::sha256>("sha256"),
      member<&Artifact::bytes>("bytes"),
  };
};

template <>
struct RecordSchema<Event> {
  static constexpr std::string_view kName = "Event";
  static constexpr UnknownMembers kUnknown = UnknownMembers::kReject;
  static constexpr std::array kMembers{
      member<&Event::sequence>("sequence"),
      member<&Event::timestamp>("timestamp"),
      member<&Event::kind>("kind"),
      member<&Event::tool>("tool"),
      member<&Event::command>("command"),
      member<&Event::input>("input"),
      member<&Event::output>("output"),
      member<&Event::exit_code>("exit_code"),
      member<&Event::artifacts>("artifacts"),
      member<&Event::previous_hash>("previous_hash"),
      member<&Event::hash>("hash"),
  };
};

template <>
struct RecordSchema<Proof> {
  static constexpr std::string_view kName = "Proof";
  static constexpr UnknownMembers kUnknown = UnknownMembers::kReject;
  static constexpr std::array kMembers{
      member<&Proof::algorithm>("algorithm"),
      member<&Proof::public_key>("public_key"),
      member<&Proof::signed_at>("signed_at"),
      member<&Proof::bundle_sha256>("bundle_sha256"),
      member<&Proof::signature>("signature"),
  };
};

// Both forms of the receipt read and write the same members.
template <typename Events>
struct RecordSchema<BasicReceipt<Events>> {
  using R = BasicReceipt<Events>;
  static constexpr std::string_view kName = "Receipt";
  static constexpr UnknownMembers kUnknown = UnknownMembers::kReject;
  static constexpr std::array kMembers{
      member<&R::format>("format"),
      member<&R::receipt_id>("receipt_id"),
      member<&R::created_at>("created_at"),
      member<&R::updated_at>("updated_at"),
      member<&R::state>("state"),
      member<&R::subject>("subject"),
      member<&R::policy>("policy"),
      member<&R::events>("events"),
      member<&R::chain_head>("chain_head"),
      member<&R::proof>("proof"),
  };
};

// A key file may carry members besides these three; they are read past,
// not rejected.
template <>
struct RecordSchema<KeyFile> {
  static constexpr std::string_view kName = "KeyFile";
  static constexpr UnknownMembers kUnknown = UnknownMembers::kSkip;
  static constexpr std::array kMembers{
      member<&KeyFile::algorithm>("algorithm"),
      member<&KeyFile::private_key>("private_key"),
      member<&KeyFile::public_key>("public_key"),
  };
};

}  // namespace vt::format
