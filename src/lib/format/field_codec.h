#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/json_scanner.h"
#include "format/json_value.h"
#include "format/json_writer.h"
#include "format/records.h"

namespace vt::format {

// Value readers: each reads one value at the cursor into `*out`, failing
// with the invalid-type or invalid-value message for anything else.
bool read_text(JsonScanner& s, std::string* out);
bool read_boolean(JsonScanner& s, bool* out);
bool read_u64(JsonScanner& s, uint64_t* out);
bool read_u32(JsonScanner& s, uint32_t* out);
bool read_i32(JsonScanner& s, int32_t* out);
// The state is a string, or an object whose single member names the state
// and holds null (the same two values, spelled as a map).
bool read_state(JsonScanner& s, ReceiptState* out);

// "open" or "sealed".
std::string_view receipt_state_name(ReceiptState state);

// Records nest: their codec reads and writes through the record's schema
// (record_reader.h, record_schema.h).
template <typename R>
bool read_record(JsonScanner& s, R* out);
template <typename R>
void write_record(JsonWriter& w, const R& record);

// How a value of one member type is read and written: `read(s, &value)`
// reads it at the cursor, `write(w, value)` writes it. A type without a
// codec of its own below is a record with a schema.
template <typename T>
struct Codec {
  static bool read(JsonScanner& s, T* out) { return read_record(s, out); }
  static void write(JsonWriter& w, const T& record) { write_record(w, record); }
};

template <>
struct Codec<std::string> {
  static bool read(JsonScanner& s, std::string* out) { return read_text(s, out); }
  static void write(JsonWriter& w, const std::string& text) { w.string(text); }
};

template <>
struct Codec<bool> {
  static bool read(JsonScanner& s, bool* out) { return read_boolean(s, out); }
  static void write(JsonWriter& w, bool b) { w.boolean(b); }
};

template <>
struct Codec<uint64_t> {
  static bool read(JsonScanner& s, uint64_t* out) { return read_u64(s, out); }
  static void write(JsonWriter& w, uint64_t n) { w.unsigned_integer(n); }
};

template <>
struct Codec<uint32_t> {
  static bool read(JsonScanner& s, uint32_t* out) { return read_u32(s, out); }
  static void write(JsonWriter& w, uint32_t n) { w.unsigned_integer(n); }
};

template <>
struct Codec<int32_t> {
  static bool read(JsonScanner& s, int32_t* out) { return read_i32(s, out); }
  static void write(JsonWriter& w, int32_t n) { w.signed_integer(n); }
};

template <>
struct Codec<ReceiptState> {
  static bool read(JsonScanner& s, ReceiptState* out) { return read_state(s, out); }
  static void write(JsonWriter& w, ReceiptState state) { w.string(receipt_state_name(state)); }
};

// The free-form value: any JSON, within the scanner's nesting limit.
template <>
struct Codec<JsonValue> {
  static bool read(JsonScanner& s, JsonValue* out) { return s.read_value(out); }
  static void write(JsonWriter& w, const JsonValue& value) { write_value(w, value); }
};

template <typename T>
struct Codec<std::vector<T>> {
  static bool read(JsonScanner& s, std::vector<T>* out) {
    if (s.peek_token() != '[') return s.fail_invalid_type("a sequence");
    return s.read_array([&](size_t) { return Codec<T>::read(s, &out->emplace_back()); });
  }
  static void write(JsonWriter& w, const std::vector<T>& items) {
    w.begin_array();
    for (const T& item : items) Codec<T>::write(w, item);
    w.end_array();
  }
};

// Null reads as absent and absent writes as null; whether an absent member
// is written at all is the record writer's choice.
template <typename T>
struct Codec<std::optional<T>> {
  static bool read(JsonScanner& s, std::optional<T>* out) {
    if (s.peek_token() == 'n') {
      out->reset();
      return s.read_keyword("null");
    }
    return Codec<T>::read(s, &out->emplace());
  }
  static void write(JsonWriter& w, const std::optional<T>& value) {
    if (value) {
      Codec<T>::write(w, *value);
    } else {
      w.null();
    }
  }
};

}  // namespace vt::format
