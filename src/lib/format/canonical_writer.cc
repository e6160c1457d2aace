#include "format/canonical_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "format/json_escape.h"
#include "format/number_form.h"

namespace vt::format {
namespace {

// Integers up to 2^53 are their own nearest double, and the ECMAScript form
// of such a double is its plain digits.
constexpr uint64_t kExactDoubleLimit = uint64_t{1} << 53;

}  // namespace

void CanonicalWriter::before_value() {
  if (frames_.empty() || frames_.back().is_object) return;
  Frame& array = frames_.back();
  if (!array.empty) out_.push_back(',');
  array.empty = false;
}

void CanonicalWriter::begin_object() {
  before_value();
  out_.push_back('{');
  frames_.push_back(Frame{true, out_.size(), keys_.size(), members_.size(), true});
}

void CanonicalWriter::key(std::string_view name) {
  Frame& object = frames_.back();
  if (!object.empty) out_.push_back(',');
  object.empty = false;
  members_.push_back(Member{out_.size(), keys_.size(), name.size()});
  keys_.append(name);
  append_escaped(out_, name);
  out_.push_back(':');
}

void CanonicalWriter::end_object() {
  const Frame object = frames_.back();
  frames_.pop_back();
  const std::string_view keys(keys_);
  for (size_t i = object.first_member + 1; i < members_.size(); ++i) {
    const Member& a = members_[i - 1];
    const Member& b = members_[i];
    if (compare_utf16(keys.substr(a.key_offset, a.key_size), keys.substr(b.key_offset, b.key_size)) >= 0) {
      sort_members(object);
      break;
    }
  }
  members_.resize(object.first_member);
  keys_.resize(object.keys_begin);
  out_.push_back('}');
}

// Rewrites the members of `object`, which are the last ones in members_ and
// run to the end of out_, in key order. Of members with the same key the one
// written last survives, at the key's place.
//
// Only the smaller members pass through scratch_; the largest one (the event
// list of a receipt, say) moves once, inside out_, so sorting a large
// document needs no second buffer of its size.
void CanonicalWriter::sort_members(const Frame& object) {
  const size_t first = object.first_member;
  const size_t body_end = out_.size();
  const std::string_view keys(keys_);
  auto key_of = [&](size_t i) { return keys.substr(members_[i].key_offset, members_[i].key_size); };
  // A member ends where the comma before the next one begins.
  auto size_of = [&](size_t i) {
    return (i + 1 < members_.size() ? members_[i + 1].begin - 1 : body_end) - members_[i].begin;
  };

  order_.clear();
  for (size_t i = first; i < members_.size(); ++i) order_.push_back(i);
  std::stable_sort(order_.begin(), order_.end(),
                   [&](size_t a, size_t b) { return compare_utf16(key_of(a), key_of(b)) < 0; });
  // Equal keys are now adjacent in the order they were written.
  size_t kept = 0;
  for (size_t j = 0; j < order_.size(); ++j) {
    if (j + 1 < order_.size() && key_of(order_[j + 1]) == key_of(order_[j])) continue;
    order_[kept++] = order_[j];
  }
  order_.resize(kept);

  size_t largest = 0;
  for (size_t j = 1; j < kept; ++j) {
    if (size_of(order_[j]) > size_of(order_[largest])) largest = j;
  }
  scratch_.clear();
  for (size_t j = 0; j < kept; ++j) {
    if (j != largest) scratch_.append(out_, members_[order_[j]].begin, size_of(order_[j]));
  }
  size_t target = object.body_begin;
  for (size_t j = 0; j < largest; ++j) target += size_of(order_[j]) + 1;
  const size_t big = order_[largest];
  std::memmove(out_.data() + target, out_.data() + members_[big].begin, size_of(big));

  target = object.body_begin;
  size_t from = 0;
  for (size_t j = 0; j < kept; ++j) {
    const size_t size = size_of(order_[j]);
    if (j > 0) out_[target++] = ',';
    if (j != largest) {
      std::memcpy(out_.data() + target, scratch_.data() + from, size);
      from += size;
    }
    target += size;
  }
  out_.resize(target);
}

void CanonicalWriter::begin_array() {
  before_value();
  out_.push_back('[');
  frames_.push_back(Frame{false, out_.size(), keys_.size(), members_.size(), true});
}

void CanonicalWriter::end_array() {
  frames_.pop_back();
  out_.push_back(']');
}

void CanonicalWriter::string(std::string_view text) {
  before_value();
  append_escaped(out_, text);
}

void CanonicalWriter::canonical_value(std::string_view json) {
  before_value();
  out_.append(json);
}

void CanonicalWriter::null() {
  before_value();
  out_.append("null");
}

void CanonicalWriter::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void CanonicalWriter::unsigned_integer(uint64_t n) {
  before_value();
  if (n > kExactDoubleLimit) {
    append_ecmascript_number(out_, static_cast<double>(n));
    return;
  }
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, result.ptr);
}

void CanonicalWriter::signed_integer(int64_t n) {
  before_value();
  const uint64_t magnitude = n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (magnitude > kExactDoubleLimit) {
    append_ecmascript_number(out_, static_cast<double>(n));
    return;
  }
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, result.ptr);
}

void CanonicalWriter::floating(double d) {
  before_value();
  if (!std::isfinite(d)) {
    // Keep the document well-formed; finish() reports the failure.
    invalid_float_ = true;
    out_.append("null");
    return;
  }
  append_ecmascript_number(out_, d);
}

Result<std::string> CanonicalWriter::finish() {
  frames_.clear();
  members_.clear();
  keys_.clear();
  std::string out = std::exchange(out_, std::string());
  if (std::exchange(invalid_float_, false)) return Error{ErrorKind::kInvalidInput, "invalid float value"};
  return out;
}

}  // namespace vt::format
