#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "result.h"

namespace vt::format {

// Receives a JSON document as a stream of tokens. The record encoders are
// written once against this interface; the three encodings differ only in
// the writer they are handed. Callers emit well-formed sequences (a key
// before each object member's value, balanced begin/end).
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
};

// Canonical form (RFC 8785): members sorted by UTF-16 code units at every
// depth, no whitespace, every number written as the ECMAScript form of its
// nearest double. finish() fails with "invalid float value" if a non-finite
// number was written.
class CompactWriter;
// Two-space indented form of the stored files; doubles in the double form.
class PrettyWriter;
// The pretty form's tokens without whitespace.
class SingleLineWriter;

enum class Encoding { kCompact, kPretty, kSingleLine };

// Runs `emit` against a writer of the chosen encoding and returns the bytes.
// Only the compact encoding can fail ("invalid float value").
template <typename Emit>
Result<std::string> encode_with(Encoding encoding, Emit&& emit);

std::unique_ptr<JsonWriter> make_writer(Encoding encoding);
// Ends the document written to a writer made by make_writer.
Result<std::string> finish_writer(JsonWriter& writer);

template <typename Emit>
Result<std::string> encode_with(Encoding encoding, Emit&& emit) {
  auto writer = make_writer(encoding);
  emit(*writer);
  return finish_writer(*writer);
}

// Number forms, exposed for tests and for the encoders alike.
// ECMAScript Number-to-String of a finite double ("0" for both zeros).
std::string ecmascript_number(double d);
// The stored files' double form: 1.0, -0.0, 1e+16, 1e-6.
std::string pretty_double(double d);

// Appends `text` as a quoted JSON string with the shared escaping rule.
void append_escaped(std::string& out, std::string_view text);

}  // namespace vt::format
