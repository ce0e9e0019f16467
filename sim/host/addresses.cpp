// Name lookups and their failures. They look the caller's string up as it is, without copying it.
#include "sim/host/addresses.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace sim {

void AddressTable::AddFunction(const std::string& name, void* address) {
  // Publishing a name again replaces its address.
  functions_.insert_or_assign(name, address);
}

void AddressTable::AddMember(const std::string& name, std::uint64_t offset) {
  // A known name gets its offset overwritten in place, so the list holds one entry per name and
  // the first match in Member is the only one.
  for (PublishedMember& member : members_) {
    if (member.name == name) {
      member.offset = offset;
      return;
    }
  }
  members_.push_back({name, offset});
}

void* AddressTable::Function(const std::string& name) const {
  const auto found = functions_.find(name);
  if (found == functions_.end()) {
    throw std::logic_error(fmt::format("GetAddress: no game function named '{}'", name));
  }
  return found->second;
}

void AddressTable::ThrowMemberLookupFailure(const void* object, const std::string& name) const {
  const auto published = [&name](const PublishedMember& member) { return member.name == name; };
  // Member ends here for both failures. The null object is blamed only when the name is published;
  // a null object with an unknown name is reported as the unknown name.
  if (object == nullptr && std::any_of(members_.begin(), members_.end(), published)) {
    throw std::logic_error(fmt::format("GetAddress: member '{}' of a null object", name));
  }
  throw std::logic_error(fmt::format("GetAddress: no game member named '{}'", name));
}

}  // namespace sim
