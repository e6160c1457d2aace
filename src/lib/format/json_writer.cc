/*
 * Sends a free-form value to a JsonWriter as a stream of tokens. The type held by the value's
 * variant selects the call, and arrays and objects recurse for their contents.
 */
#include "format/json_writer.h"

#include <string>
#include <variant>

namespace vt::format {
namespace {

// The kind decides the call, not the amount: 1 goes out as an unsigned integer and 1.0 as a
// double.
void write_number(JsonWriter& w, const JsonNumber& n) {
  switch (n.kind()) {
    case JsonNumber::Kind::kUnsigned: return w.unsigned_integer(n.as_unsigned());
    case JsonNumber::Kind::kNegative: return w.signed_integer(n.as_negative());
    case JsonNumber::Kind::kDouble: break;
  }
  w.floating(n.as_double());
}

}  // namespace

void write_value(JsonWriter& w, const JsonValue& value) {
  struct Visitor {
    // A local struct cannot use the enclosing function's parameters, so it carries the writer
    // itself.
    JsonWriter& w;
    void operator()(std::nullptr_t) { w.null(); }
    void operator()(bool b) { w.boolean(b); }
    void operator()(const JsonNumber& n) { write_number(w, n); }
    void operator()(const std::string& s) { w.string(s); }
    void operator()(const JsonArray& array) {
      w.begin_array();
      for (const auto& element : array) write_value(w, element);
      w.end_array();
    }
    void operator()(const JsonObject& object) {
      w.begin_object();
      for (const auto& [name, member] : object) {
        w.key(name);
        write_value(w, member);
      }
      w.end_object();
    }
  };
  std::visit(Visitor{w}, value.storage());
}

}  // namespace vt::format
