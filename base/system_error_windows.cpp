// The system's text for an error number on Windows: FormatMessageW, converted to UTF-8 once, its
// inserts left for this code to fill, so that no "%1" reaches a message.
#include <windows.h>

#include <string>

#include "base/system_error.h"
#include "base/utf.h"

namespace base::os {

std::string ErrorText(int error, std::string_view insert) {
  wchar_t* buffer = nullptr;
  // Inserts are ignored by FormatMessage (it would read arguments that are not there) and filled
  // in below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::u16string wide;
  if (length > 0 && buffer != nullptr) wide.assign(buffer, buffer + length);
  LocalFree(buffer);
  std::string text = Utf16ToUtf8(wide);
  // FormatMessage ends its text with a line end; a message of several lines becomes one.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  for (std::size_t at = text.find_first_of("\r\n"); at != std::string::npos;
       at = text.find_first_of("\r\n", at)) {
    const std::size_t end = text.find_first_not_of("\r\n", at);
    text.replace(at, end - at, " ");
  }
  if (!insert.empty()) {
    for (std::size_t at = text.find("%1"); at != std::string::npos;
         at = text.find("%1", at + insert.size())) {
      text.replace(at, 2, insert);
    }
  }
  return text.empty() ? "unknown error" : text;
}

}  // namespace base::os
