#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vt::format {

// A number remembers the kind it was read as, because the stored forms write
// an integer as its exact digits and a double in the double form: 1 stays 1
// and 1.0 stays 1.0.
class JsonNumber {
 public:
  enum class Kind { kUnsigned, kNegative, kDouble };

  static JsonNumber from_unsigned(uint64_t v) { return JsonNumber(Kind::kUnsigned, v, 0, 0.0); }
  // Only for values below zero; non-negative integers are unsigned.
  static JsonNumber from_negative(int64_t v) { return JsonNumber(Kind::kNegative, 0, v, 0.0); }
  static JsonNumber from_double(double v) { return JsonNumber(Kind::kDouble, 0, 0, v); }

  Kind kind() const { return kind_; }
  uint64_t as_unsigned() const { return u_; }
  int64_t as_negative() const { return i_; }
  double as_double() const { return d_; }
  // The nearest double, whatever the kind (what the canonical form writes).
  double to_double() const {
    switch (kind_) {
      case Kind::kUnsigned: return static_cast<double>(u_);
      case Kind::kNegative: return static_cast<double>(i_);
      case Kind::kDouble: break;
    }
    return d_;
  }

  friend bool operator==(const JsonNumber& a, const JsonNumber& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
      case Kind::kUnsigned: return a.u_ == b.u_;
      case Kind::kNegative: return a.i_ == b.i_;
      case Kind::kDouble: break;
    }
    return a.d_ == b.d_;
  }

 private:
  JsonNumber(Kind k, uint64_t u, int64_t i, double d) : kind_(k), u_(u), i_(i), d_(d) {}
  Kind kind_;
  uint64_t u_;
  int64_t i_;
  double d_;
};

class JsonValue;
using JsonArray = std::vector<JsonValue>;
// Keys are unique and kept in byte order (std::string compares as unsigned
// bytes, shorter prefix first), whatever order they were read or inserted in.
using JsonObject = std::map<std::string, JsonValue>;

// The free-form value of an event's input and output.
class JsonValue {
 public:
  using Storage = std::variant<std::nullptr_t, bool, JsonNumber, std::string, JsonArray, JsonObject>;

  JsonValue() : v_(nullptr) {}
  JsonValue(std::nullptr_t) : v_(nullptr) {}
  // Exactly bool: an int or a pointer must not quietly become true.
  template <typename B, typename = std::enable_if_t<std::is_same_v<B, bool>>>
  JsonValue(B b) : v_(b) {}
  JsonValue(JsonNumber n) : v_(n) {}
  JsonValue(std::string s) : v_(std::move(s)) {}
  JsonValue(const char* s) : v_(std::string(s)) {}
  JsonValue(JsonArray a) : v_(std::move(a)) {}
  JsonValue(JsonObject o) : v_(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  bool is_number() const { return std::holds_alternative<JsonNumber>(v_); }
  bool is_string() const { return std::holds_alternative<std::string>(v_); }
  bool is_array() const { return std::holds_alternative<JsonArray>(v_); }
  bool is_object() const { return std::holds_alternative<JsonObject>(v_); }

  bool as_bool() const { return std::get<bool>(v_); }
  const JsonNumber& as_number() const { return std::get<JsonNumber>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const JsonArray& as_array() const { return std::get<JsonArray>(v_); }
  JsonArray& as_array() { return std::get<JsonArray>(v_); }
  const JsonObject& as_object() const { return std::get<JsonObject>(v_); }
  JsonObject& as_object() { return std::get<JsonObject>(v_); }

  const Storage& storage() const { return v_; }

  friend bool operator==(const JsonValue& a, const JsonValue& b) { return a.v_ == b.v_; }

 private:
  Storage v_;
};

}  // namespace vt::format
