// File permissions on Windows under Wine: a file's access list is not applied to the Unix file,
// so no test can make a file unreadable to its owner this way.
#include <stdexcept>

#include "support/file_access.h"

namespace qm_test {

bool MakeUnreadable(const std::filesystem::path& /*path*/) { return false; }

bool SymlinksAvailable() { return false; }

bool ReadsAnyFile() { return false; }

int RunAsOrdinaryUser(const std::filesystem::path& /*from*/, const std::filesystem::path& /*to*/,
                      const std::function<int()>& /*body*/) {
  throw std::logic_error("RunAsOrdinaryUser: not available on Windows");
}

}  // namespace qm_test
