#pragma once

#include <cstddef>
#include <string_view>

#include "format/json_value.h"

namespace vt::format {

// The outcome of reading one RFC 8259 number from the front of a text.
struct NumberScan {
  // kCut: the text ends where the grammar still needs a byte ("1.", "-",
  // "1e+"); kInvalid: a byte that breaks the grammar.
  enum class Status { kOk, kInvalid, kCut, kOutOfRange };
  Status status = Status::kOk;
  // Bytes consumed: the whole literal when it is well formed, otherwise up
  // to and including the first byte that breaks the grammar (the whole text
  // when it is cut).
  size_t length = 0;
  JsonNumber value = JsonNumber::from_unsigned(0);
};

// `text` starts with "-" or a digit. A non-negative integer literal that
// fits 64 bits is unsigned, a negative one that fits is signed, every other
// literal (fraction, exponent, too large, "-0") is the correctly rounded
// double. A double that overflows is kOutOfRange; one that underflows is a
// signed zero.
NumberScan scan_number(std::string_view text);

}  // namespace vt::format
