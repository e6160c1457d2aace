#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/json_writer.h"
#include "result.h"

namespace vt::format {

// The canonical form (RFC 8785), the bytes that are hashed and signed:
// members sorted by UTF-16 code units at every depth, no whitespace, every
// number written as the ECMAScript form of its nearest double.
//
// Everything goes into one buffer. An open object remembers where each of
// its members starts; when it closes, members already in order (the usual
// case for free-form values, whose keys are held in byte order) cost
// nothing, and otherwise the object's bytes are rewritten once in sorted
// order. A key given twice keeps the later value at the key's place.
class CanonicalWriter final : public JsonWriter {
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
  bool sorts_members() const override { return true; }

  // A value already in canonical form, written as it is.
  void canonical_value(std::string_view json);
  // The bytes written so far.
  size_t size() const { return out_.size(); }

  // Hands over the finished document and leaves the writer empty, ready for
  // another document. Fails with "invalid float value" (kInvalidInput) if a
  // non-finite number was written.
  Result<std::string> finish();

 private:
  struct Member {
    size_t begin;       // Offset in out_ of the escaped key.
    size_t key_offset;  // Raw key bytes in keys_.
    size_t key_size;
  };
  struct Frame {
    bool is_object;
    size_t body_begin;    // Offset in out_ just after "{" or "[".
    size_t keys_begin;    // Size of keys_ when the object opened.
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

}  // namespace vt::format
