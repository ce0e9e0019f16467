// Name lookups. Both run on the roll's hot path, so they look the caller's string up as it is,
// without copying it.
#include "sim/host/addresses.h"

#include <stdexcept>

#include <fmt/format.h>

namespace sim {

void AddressTable::AddFunction(const std::string& name, void* address) {
  functions_.insert_or_assign(name, address);
}

void AddressTable::AddMember(const std::string& name, std::uint64_t offset) {
  members_.insert_or_assign(name, offset);
}

void* AddressTable::Function(const std::string& name) const {
  const auto found = functions_.find(name);
  if (found == functions_.end()) {
    throw std::logic_error(fmt::format("GetAddress: no game function named '{}'", name));
  }
  return found->second;
}

std::uint64_t AddressTable::Member(const void* object, const std::string& name) const {
  const auto found = members_.find(name);
  if (found == members_.end()) {
    throw std::logic_error(fmt::format("GetAddress: no game member named '{}'", name));
  }
  if (object == nullptr) {
    throw std::logic_error(fmt::format("GetAddress: member '{}' of a null object", name));
  }
  return reinterpret_cast<std::uintptr_t>(object) + found->second;
}

}  // namespace sim
