// level-preview's standard output, with the first failed write kept for the end of the run.
#pragma once

#include <cstdio>
#include <ostream>
#include <streambuf>

namespace level_preview {

// Writes through to the C stream `file`, keeping the system's reason (errno) for the first write
// that did not get through; the stream fails from then on.
class CheckedOutputBuffer final : public std::streambuf {
 public:
  explicit CheckedOutputBuffer(std::FILE* file) : file_(file) {}
  // 0 while every write and flush got through.
  int error() const { return error_; }
  // Whether the first failure was the reader having closed the pipe.
  bool reader_gone() const { return reader_gone_; }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int_type overflow(int_type byte) override;
  int sync() override;

 private:
  void Failed();
  std::FILE* file_;
  int error_ = 0;
  bool reader_gone_ = false;
};

// Whether a write to standard output that just failed with `error` (errno) found the pipe closed
// by its reader: EPIPE, and on Windows the system's own errors for it, which the C library reports
// as EINVAL. One implementation file per system.
bool ReaderClosedThePipe(int error);

// Standard output for one run, checked at its end as coreutils' close_stdout does.
class StandardOutput {
 public:
  StandardOutput() : stream_(&buffer_) {}
  std::ostream& stream() { return stream_; }

  // Flushes standard output and checks that every write got there. When one did not, says so on
  // standard error ("level-preview: cannot write the output: No space left on device") and returns
  // kExitOutputFailed; otherwise, or when the reader closed the pipe early (EPIPE, as `| head`
  // does with SIGPIPE ignored), returns `status`.
  int Check(int status);

 private:
  CheckedOutputBuffer buffer_{stdout};
  std::ostream stream_;
};

}  // namespace level_preview
