#pragma once

#include <cstdint>
#include <string_view>

#include "format/json_value.h"

namespace vt::format {

// Receives a JSON document as a stream of tokens. Records and values are
// written once against this interface; the encodings differ only in the
// writer they are handed (OrderedWriter for the pretty and single-line
// forms, CanonicalWriter for the canonical one), and each writer hands over
// its document in its own way. Callers emit well-formed sequences (a key
// before each object member's value, balanced begin/end, one top-level
// value); a writer does not check this.
class JsonWriter {
 public:
  virtual ~JsonWriter() = default;
  virtual void begin_object() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void string(std::string_view text) = 0;
  virtual void null() = 0;
  virtual void boolean(bool b) = 0;
  virtual void unsigned_integer(uint64_t n) = 0;
  virtual void signed_integer(int64_t n) = 0;
  virtual void floating(double d) = 0;
  // Whether the writer puts object members in key order itself: then a
  // record's members are best written in that order already, which leaves
  // it nothing to rearrange.
  virtual bool sorts_members() const { return false; }
};

// Writes a free-form value: objects in the key order they hold, each number
// in the kind it was read as.
void write_value(JsonWriter& w, const JsonValue& value);

}  // namespace vt::format
