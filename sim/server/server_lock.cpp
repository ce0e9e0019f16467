// What a server's lock file holds, on every system.
#include <charconv>

#include "sim/server/server_lock.h"

namespace sim {

std::optional<unsigned long> LockHolderId(const std::string& content, bool& ours) {
  ours = true;
  if (content.empty()) return std::nullopt;
  unsigned long id = 0;
  const char* const end = content.data() + content.size();
  const auto [stop, error] = std::from_chars(content.data(), end, id);
  if (error != std::errc() || stop == content.data() || stop + 1 != end || *stop != '\n') {
    ours = false;
    return std::nullopt;
  }
  return id;
}

}  // namespace sim
