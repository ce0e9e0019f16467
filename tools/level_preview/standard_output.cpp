// Standard output checked at the end of a run, with the system's reason for a failed write.
#include "tools/level_preview/standard_output.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "sim/text/system_text.h"
#include "tools/level_preview/exit_status.h"

namespace level_preview {

void CheckedOutputBuffer::Failed() {
  // A failure the C library gave no reason for is still one.
  if (error_ != 0) return;
  error_ = errno != 0 ? errno : EIO;
  reader_gone_ = ReaderClosedThePipe(error_);
}

std::streamsize CheckedOutputBuffer::xsputn(const char* bytes, std::streamsize count) {
  if (error_ != 0 || count <= 0) return 0;
  errno = 0;
  const std::size_t written = std::fwrite(bytes, 1, static_cast<std::size_t>(count), file_);
  if (written != static_cast<std::size_t>(count)) Failed();
  return static_cast<std::streamsize>(written);
}

CheckedOutputBuffer::int_type CheckedOutputBuffer::overflow(int_type byte) {
  if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
  const char c = traits_type::to_char_type(byte);
  return xsputn(&c, 1) == 1 ? byte : traits_type::eof();
}

int CheckedOutputBuffer::sync() {
  if (error_ != 0) return -1;
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) Failed();
  return error_ != 0 ? -1 : 0;
}

int StandardOutput::Check(int status) {
  stream_.flush();
  buffer_.pubsync();
  const int error = buffer_.error();
  if (error == 0 || buffer_.reader_gone()) return status;
  sim::WriteErrorLine(std::string("level-preview: cannot write the output: ") +
                      std::strerror(error) + "\n");
  return kExitOutputFailed;
}

}  // namespace level_preview
