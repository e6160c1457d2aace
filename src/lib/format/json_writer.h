#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace vt::format {

// Receives a JSON document as a stream of tokens. The record encoders are
// written once against this interface; the three encodings differ only in
// the writer they are handed. Callers emit well-formed sequences (a key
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
  // Hands over the finished document and leaves the writer empty, ready
  // for another document.
  virtual Result<std::string> finish() = 0;
};

// Canonical form (RFC 8785): members sorted by UTF-16 code units at every
// depth, no whitespace, every number written as the ECMAScript form of its
// nearest double. finish() fails with "invalid float value" if a non-finite
// number was written.
//
// Everything goes into one buffer. An open object remembers where each of
// its members starts; when it closes, members already in order (the usual
// case for free-form values, whose keys are held in byte order) cost
// nothing, and otherwise the object's bytes are rewritten once in sorted
// order. A key given twice keeps the later value at the key's place.
class CompactWriter final : public JsonWriter {
 public:
  void begin_object() override;
  void key(std::string_view name) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void string(std::string_view text) override;
  void null() override;
  void boolean(bool b) override;
  void unsigned_integer(uint64_t n) override;
  void signed_integer(int64_t n) override;
  void floating(double d) override;
  Result<std::string> finish() override;

 private:
  struct Member {
    size_t begin;       // Offset in out_ of the escaped key.
    size_t key_offset;  // Raw key bytes in keys_.
    size_t key_size;
  };
  struct Frame {
    bool is_object;
    size_t body_begin;  // Offset in out_ just after "{" or "[".
    size_t keys_begin;  // Size of keys_ when the object opened.
    size_t first_member;  // Index in members_ of this object's first member.
    bool empty;
  };
  void before_value();
  void sort_members(const Frame& frame);

  std::string out_;
  std::vector<Frame> frames_;
  // Members of all open objects, innermost last; keys_ holds their raw
  // bytes, because order is decided on the characters, not on the escapes.
  std::vector<Member> members_;
  std::string keys_;
  std::string scratch_;
  std::vector<size_t> order_;
  bool invalid_float_ = false;
};

// Shared by the two declaration-order encodings: members as they come,
// integers exact, doubles in the stored double form.
class OrderedWriter : public JsonWriter {
 public:
  void begin_object() override;
  void key(std::string_view name) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;
  void string(std::string_view text) override;
  void null() override;
  void boolean(bool b) override;
  void unsigned_integer(uint64_t n) override;
  void signed_integer(int64_t n) override;
  void floating(double d) override;
  Result<std::string> finish() override;

 protected:
  explicit OrderedWriter(bool indent) : indent_(indent) {}

 private:
  void open(char bracket);
  void close(char bracket);
  void next_item();
  void before_value();

  bool indent_;
  std::string out_;
  // One entry per open container: whether it has an item yet.
  std::vector<bool> has_items_;
  bool after_key_ = false;
};

// Two-space indented form of the stored files; doubles in the double form.
class PrettyWriter final : public OrderedWriter {
 public:
  PrettyWriter() : OrderedWriter(true) {}
};

// The pretty form's tokens without whitespace.
class SingleLineWriter final : public OrderedWriter {
 public:
  SingleLineWriter() : OrderedWriter(false) {}
};

enum class Encoding { kCompact, kPretty, kSingleLine };

std::unique_ptr<JsonWriter> make_writer(Encoding encoding);
// Ends the document written to a writer made by make_writer.
Result<std::string> finish_writer(JsonWriter& writer);

// Runs `emit` against a writer of the chosen encoding and returns the bytes.
// Only the compact encoding can fail ("invalid float value").
template <typename Emit>
Result<std::string> encode_with(Encoding encoding, Emit&& emit) {
  auto writer = make_writer(encoding);
  emit(*writer);
  return finish_writer(*writer);
}

// Number forms, exposed for tests and for the encoders alike.
// ECMAScript Number-to-String of a double: "0" for both zeros; non-finite
// values give "NaN", "Infinity" and "-Infinity" as in ECMAScript.
std::string ecmascript_number(double d);
// The stored files' double form: 1.0, -0.0, 1e+16, 1e-6; "null" if not
// finite.
std::string pretty_double(double d);
// Appending variants, for the encoders' hot paths.
void append_ecmascript_number(std::string& out, double d);
void append_pretty_double(std::string& out, double d);

// Appends `text` as a quoted JSON string with the shared escaping rule.
void append_escaped(std::string& out, std::string_view text);

// Orders two keys as their UTF-16 code unit sequences would (the canonical
// member order): negative, zero or positive like memcmp.
int compare_utf16(std::string_view a, std::string_view b);

}  // namespace vt::format
