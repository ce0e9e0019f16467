// The system's text for an error number on Linux: strerror, whose texts take no inserts.
#include <cstring>

#include "sim/text/system_error.h"

namespace sim::os {

std::string ErrorText(int error, std::string_view /*insert*/) { return std::strerror(error); }

}  // namespace sim::os
