// Standard output that keeps the system's reason for its first failed write, for programs that
// must say so.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace base {

// While it lives, what `stream` writes passes through it to the stream's own buffer, and the
// first write or flush that fails is kept with the system's reason for it. A failure marks the
// stream as a failed write does; FlushAndCheck clears the mark again.
class CheckedOutput {
 public:
  explicit CheckedOutput(std::ostream& stream);
  // Gives the stream its own buffer back.
  ~CheckedOutput();
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  // Flushes the stream and clears a failure's mark on it, so that later writes are tried again
  // (a disk may get room, a terminal may come back). True the first time a failure is found, for
  // the caller to report it once.
  bool FlushAndCheck();

  // Whether any write has failed so far.
  bool failed() const { return recorder_.failed(); }
  // The first failure's errno; 0 when the failing call set none.
  int error() const { return recorder_.error(); }
  // Whether the first failure was the reader having closed the pipe (ReaderClosedThePipe).
  bool reader_gone() const { return recorder_.reader_gone(); }
  // The first failure's reason, as the system words it ("No space left on device"), or "the
  // reader closed the pipe".
  std::string reason() const;

 private:
  // Forwards every write to `target` and notes errno when one fails.
  class Recorder final : public std::streambuf {
   public:
    explicit Recorder(std::streambuf* target) : target_(target) {}
    bool failed() const { return failed_; }
    int error() const { return error_; }
    bool reader_gone() const { return reader_gone_; }

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

   private:
    void Note();
    std::streambuf* target_;
    bool failed_ = false;
    int error_ = 0;
    bool reader_gone_ = false;
  };

  std::ostream& stream_;
  std::streambuf* own_buffer_;
  Recorder recorder_;
  bool reported_ = false;
};

// Whether a write to standard output that just failed with `error` (errno) found the pipe closed
// by its reader: EPIPE, and on Windows the system's own errors for it, which the C library reports
// as EINVAL. Asked right after the failed call, before anything else can change the system's
// error. One implementation file per system.
bool ReaderClosedThePipe(int error);

// Clears the system's own last error (Windows' GetLastError; nothing on Linux) before an output
// call whose failure ReaderClosedThePipe reads, so that an earlier call's error is not taken for
// this one's.
void ClearSystemError();

}  // namespace base
