#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vt {

// What went wrong, coarsely enough for a caller to branch on; callers never
// branch on the text.
enum class ErrorKind {
  kNotFound,      // a file or directory that is not there
  kExists,        // something is already where we would create
  kIo,            // the system refused or failed a read, write or call
  kInvalidInput,  // bytes or arguments that do not have the required form
  kUnsupported,   // a well-formed value we do not handle (an algorithm)
  kInternal,      // a library we rely on failed (memory, OpenSSL)
};

// One message, ready to print as is: a single line, lower-case first letter,
// no closing full stop. A function that adds context ("could not read key
// r.json.key") keeps the message it wrapped in `cause`, for the one caller
// that must show the bare cause.
struct Error {
  Error() = default;
  Error(ErrorKind kind, std::string message, std::string cause = {})
      : kind(kind), message(std::move(message)), cause(std::move(cause)) {}

  ErrorKind kind = ErrorKind::kInternal;
  std::string message;
  std::string cause;
};

// `context` + ": " + the inner message, keeping the inner message as cause.
inline Error with_context(std::string_view context, Error inner) {
  std::string message(context);
  message += ": ";
  message += inner.message;
  return Error{inner.kind, std::move(message), std::move(inner.message)};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace vt

// Returns the error of a Status or Result expression from the enclosing
// function, whose own Result type takes an Error.
#define VT_RETURN_IF_ERROR(expr)                                  \
  do {                                                            \
    if (auto vt_result_ = (expr); !vt_result_.ok()) {             \
      return std::move(vt_result_).error();                       \
    }                                                             \
  } while (false)
