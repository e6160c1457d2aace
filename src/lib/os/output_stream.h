#pragma once

#include <optional>
#include <streambuf>
#include <string>

#include "result.h"

namespace vt::os {

// A buffered stream buffer over a descriptor that remembers why writing
// failed, so that output lost to a full disk or a closed pipe is reported
// rather than taken for success. After the first failure the rest of the
// output is dropped. Short writes are continued and interrupted ones
// retried.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd);
  // Over this process's standard output.
  static int standard_output();
  ~DescriptorOutput() override;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // The first failure of a write, as a system error; none while all went.
  const std::optional<Error>& failure() const { return failure_; }
  // Whether that failure was a closed pipe (the reader stopped early).
  bool broken_pipe() const { return broken_pipe_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool drain();
  void write_out(const char* data, size_t size);

  int fd_;
  std::string buffer_;
  std::optional<Error> failure_;
  bool broken_pipe_ = false;
};

}  // namespace vt::os
