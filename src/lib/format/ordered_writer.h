#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/json_writer.h"

namespace vt::format {

// The two declaration-order encodings: members as they come, integers in
// exact decimal, doubles in the stored double form. Neither can fail.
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

  // Hands over the finished document and leaves the writer empty, ready for
  // another document.
  std::string finish();
  // Writes the next document into `buffer`, emptied first: a caller that
  // makes many small documents hands the last one's buffer back, and its
  // memory serves again.
  void start_in(std::string buffer);

 protected:
  enum class Layout { kIndented, kSingleLine };
  explicit OrderedWriter(Layout layout) : indent_(layout == Layout::kIndented) {}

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

// Two-space indented form of the stored files.
class PrettyWriter final : public OrderedWriter {
 public:
  PrettyWriter() : OrderedWriter(Layout::kIndented) {}
};

// The pretty form's tokens without whitespace.
class SingleLineWriter final : public OrderedWriter {
 public:
  SingleLineWriter() : OrderedWriter(Layout::kSingleLine) {}
};

}  // namespace vt::format
