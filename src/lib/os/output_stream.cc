/*
 * Gathers output in a fixed buffer and sends it to the descriptor when the buffer is full, on a
 * flush and at destruction. Each of these paths ends in write_out(), which keeps the first error
 * and turns later calls into no-ops. The descriptor is borrowed: destruction drains the buffer but
 * does not close it.
 */
#include "os/output_stream.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/file_write.h"

namespace vt::os {
namespace {

constexpr size_t kBufferSize = 1 << 16;

}  // namespace

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd), buffer_(kBufferSize, '\0') {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

int DescriptorOutput::standard_output() { return STDOUT_FILENO; }

DescriptorOutput::~DescriptorOutput() { drain(); }

void DescriptorOutput::write_out(const char* data, size_t size) {
  if (failure_) return;
  int error_number = 0;
  Status written = write_all(fd_, std::string_view(data, size), &error_number);
  if (written.ok()) return;
  broken_pipe_ = error_number == EPIPE;
  failure_ = std::move(written).error();
}

bool DescriptorOutput::drain() {
  write_out(pbase(), static_cast<size_t>(pptr() - pbase()));
  // Emptied even after a failure, so overflow() and xsputn() find room again and unsent bytes are
  // dropped.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return !failure_;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type ch) {
  if (!drain()) return traits_type::eof();
  // An eof argument carries no character to store; not_eof turns it into a success value.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize DescriptorOutput::xsputn(const char* data, std::streamsize size) {
  const auto room = epptr() - pptr();
  if (size <= room) {
    traits_type::copy(pptr(), data, static_cast<size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }
  // Larger than what is left: what is buffered goes first, then this
  // straight through without a copy.
  if (!drain()) return 0;
  write_out(data, static_cast<size_t>(size));
  return failure_ ? 0 : size;
}

int DescriptorOutput::sync() { return drain() ? 0 : -1; }

}  // namespace vt::os
