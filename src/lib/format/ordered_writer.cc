/*
 * Writes JSON tokens straight into one string, using a stack of flags, one per open container, to
 * decide where commas and line breaks go. Callers must balance opens with closes and follow each
 * key with one value before calling finish.
 */
#include "format/ordered_writer.h"

#include <charconv>
#include <utility>

#include "format/json_escape.h"
#include "format/number_form.h"

namespace vt::format {

// Needs an open container, since back() on an empty stack is undefined. Depth sets the indent:
// inside two containers an item starts after four spaces.
void OrderedWriter::next_item() {
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  if (indent_) {
    out_.push_back('\n');
    out_.append(2 * has_items_.size(), ' ');
  }
}

// A value after a key adds no separator, because key() has already placed it; a top-level value
// has none either.
void OrderedWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
  } else if (!has_items_.empty()) {
    next_item();
  }
}

void OrderedWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  has_items_.push_back(false);
}

// The flag is popped first, so the bracket lines up with the parent's depth. An empty container
// stays closed up, as {} or [].
void OrderedWriter::close(char bracket) {
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  if (had_items && indent_) {
    out_.push_back('\n');
    out_.append(2 * has_items_.size(), ' ');
  }
  out_.push_back(bracket);
}

void OrderedWriter::begin_object() { open('{'); }
void OrderedWriter::end_object() { close('}'); }
void OrderedWriter::begin_array() { open('['); }
void OrderedWriter::end_array() { close(']'); }

void OrderedWriter::key(std::string_view name) {
  next_item();
  append_escaped(out_, name);
  out_.append(indent_ ? ": " : ":");
  after_key_ = true;
}

void OrderedWriter::string(std::string_view text) {
  before_value();
  append_escaped(out_, text);
}

void OrderedWriter::null() {
  before_value();
  out_.append("null");
}

void OrderedWriter::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void OrderedWriter::unsigned_integer(uint64_t n) {
  before_value();
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, result.ptr);
}

void OrderedWriter::signed_integer(int64_t n) {
  before_value();
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, result.ptr);
}

void OrderedWriter::floating(double d) {
  before_value();
  append_pretty_double(out_, d);
}

void OrderedWriter::start_in(std::string buffer) {
  buffer.clear();
  out_ = std::move(buffer);
}

std::string OrderedWriter::finish() {
  has_items_.clear();
  after_key_ = false;
  return std::exchange(out_, std::string());
}

}  // namespace vt::format
