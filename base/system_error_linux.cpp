// The system's text for an error number on Linux: strerror, whose texts take no inserts.
#include <cstring>

#include "base/system_error.h"

namespace base::os {

std::string ErrorText(int error, std::string_view /*insert*/) { return std::strerror(error); }

}  // namespace base::os
