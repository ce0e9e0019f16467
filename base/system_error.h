// The system's text for an error number, as the host's and level-preview's messages quote it.
#pragma once

#include <string>
#include <string_view>

namespace base::os {

// The system's text for `error` (an errno value on Linux, a GetLastError code on Windows) on one
// line, without a line end: strerror, or FormatMessageW converted to UTF-8. `insert` takes the
// place of the "%1" a Windows message puts where the file it is about belongs ("Bad EXE format
// for %1."). "unknown error" when the system has no text for it.
std::string ErrorText(int error, std::string_view insert = {});

}  // namespace base::os
