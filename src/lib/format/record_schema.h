#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

#include "format/field_codec.h"
#include "format/json_scanner.h"
#include "format/json_writer.h"

namespace vt::format {

// A record's schema is one table that the reader and every writer walk, so
// that member names, their declaration order and which ones are optional
// are stated once. A record type R specialises RecordSchema<R> with
//
//   static constexpr std::string_view kName = "Artifact";  // for messages
//   static constexpr UnknownMembers kUnknown = UnknownMembers::kReject;
//   static constexpr std::array kMembers{                  // declaration order
//       member<&Artifact::path>("path"), ...};
//
// (the tables of the receipt's records are in record_tables.h).
template <typename R>
struct RecordSchema;

// What the reader does with an object member the table does not name:
// reject it ("unknown field") or read past it.
enum class UnknownMembers { kReject, kSkip };

// One row of a record's table.
template <typename R>
struct RecordMember {
  std::string_view name;
  // A std::optional member: it may be missing or null when read, and absent
  // when written.
  bool optional;
  // Reads the member's value at the cursor into `*record`.
  bool (*read)(JsonScanner& s, R* record);
  // Writes the member's value (null for an absent optional).
  void (*write)(JsonWriter& w, const R& record);
  // Whether the member holds a value; true for every required member.
  bool (*present)(const R& record);
};

namespace schema_detail {

template <typename R, typename T>
R record_of(T R::*);
template <typename R, typename T>
T type_of(T R::*);

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

}  // namespace schema_detail

// The table row for the data member `M` points to, read and written by the
// codec of its type: member<&Artifact::path>("path").
template <auto M>
constexpr auto member(std::string_view name) {
  using R = decltype(schema_detail::record_of(M));
  using T = decltype(schema_detail::type_of(M));
  return RecordMember<R>{
      name,
      schema_detail::kIsOptional<T>,
      [](JsonScanner& s, R* record) { return Codec<T>::read(s, &(record->*M)); },
      [](JsonWriter& w, const R& record) { Codec<T>::write(w, record.*M); },
      [](const R& record) {
        if constexpr (schema_detail::kIsOptional<T>) {
          return (record.*M).has_value();
        } else {
          (void)record;
          return true;
        }
      },
  };
}

inline constexpr size_t kNoMember = static_cast<size_t>(-1);

// The declaration index of R's member `name`, or kNoMember.
template <typename R>
constexpr size_t member_index(std::string_view name) {
  const auto& members = RecordSchema<R>::kMembers;
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].name == name) return i;
  }
  return kNoMember;
}

// What a writer does with an absent optional member: the stored forms leave
// it out, the event hash input writes null.
enum class Absent { kLeaveOut, kWriteNull };

// R's member indices in the byte order of their names. The names are
// ASCII, so this is also the canonical form's order (UTF-16 code units).
template <typename R>
inline constexpr auto kNameOrder = [] {
  constexpr auto& members = RecordSchema<R>::kMembers;
  std::array<size_t, members.size()> order{};
  for (size_t i = 0; i < order.size(); ++i) {
    size_t at = i;
    while (at > 0 && members[order[at - 1]].name > members[i].name) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = i;
  }
  return order;
}();

// Writes R's members as key and value, in declaration order (in name order
// for a writer that sorts members), all but the ones at index `left_out`
// and `also_left_out`. Nested records are written as stored whatever
// `absent` says.
template <typename R>
void write_members(JsonWriter& w, const R& record, Absent absent, size_t left_out = kNoMember,
                   size_t also_left_out = kNoMember) {
  const bool by_name = w.sorts_members();
  for (size_t k = 0; k < RecordSchema<R>::kMembers.size(); ++k) {
    const size_t at = by_name ? kNameOrder<R>[k] : k;
    const RecordMember<R>& m = RecordSchema<R>::kMembers[at];
    if (at == left_out || at == also_left_out) continue;
    if (m.optional && absent == Absent::kLeaveOut && !m.present(record)) continue;
    w.key(m.name);
    m.write(w, record);
  }
}

// A record as stored: an object of its members, absent ones left out.
template <typename R>
void write_record(JsonWriter& w, const R& record) {
  w.begin_object();
  write_members(w, record, Absent::kLeaveOut);
  w.end_object();
}

}  // namespace vt::format
