// Standard output that keeps the reason of its first failed write.
#include "base/checked_output.h"

#include <cerrno>
#include <system_error>

namespace base {
namespace {

void ClearErrors() {
  errno = 0;
  ClearSystemError();
}

}  // namespace

CheckedOutput::CheckedOutput(std::ostream& stream)
    : stream_(stream), own_buffer_(stream.rdbuf()), recorder_(own_buffer_) {
  stream_.rdbuf(&recorder_);
}

CheckedOutput::~CheckedOutput() {
  stream_.flush();
  stream_.rdbuf(own_buffer_);
}

bool CheckedOutput::FlushAndCheck() {
  // A stream marked failed flushes nothing, so the mark goes first: what is still buffered gets
  // its try.
  stream_.clear();
  stream_.flush();
  stream_.clear();
  if (!recorder_.failed() || reported_) return false;
  reported_ = true;
  return true;
}

std::string CheckedOutput::reason() const {
  // Said in words on every system: the C library on Windows calls it "Invalid argument".
  if (recorder_.reader_gone()) return "the reader closed the pipe";
  if (recorder_.error() == 0) return "the system gave no reason";
  return std::generic_category().message(recorder_.error());
}

// Called right after the failed call, before anything else can change errno or the system's own
// error. Each call is made with both cleared (ClearErrors), so that a failure that sets none is
// not given an earlier call's reason.
void CheckedOutput::Recorder::Note() {
  const int error = errno;
  if (failed_) return;
  failed_ = true;
  error_ = error;
  reader_gone_ = ReaderClosedThePipe(error);
}

CheckedOutput::Recorder::int_type CheckedOutput::Recorder::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  ClearErrors();
  const int_type put = target_->sputc(traits_type::to_char_type(c));
  if (traits_type::eq_int_type(put, traits_type::eof())) Note();
  return put;
}

std::streamsize CheckedOutput::Recorder::xsputn(const char* text, std::streamsize count) {
  ClearErrors();
  const std::streamsize put = target_->sputn(text, count);
  if (put < count) Note();
  return put;
}

int CheckedOutput::Recorder::sync() {
  ClearErrors();
  const int result = target_->pubsync();
  if (result != 0) Note();
  return result;
}

}  // namespace base
