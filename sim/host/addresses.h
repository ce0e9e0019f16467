// The host's table of the game's functions and member offsets, what ArkApi::GetAddress resolves.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace sim {

class AddressTable {
 public:
  // Publishes the game function `name` ("Class.Function") at `address`.
  void AddFunction(const std::string& name, void* address);
  // Publishes the member `name` ("Class.Member") at `offset` inside its object.
  void AddMember(const std::string& name, std::uint64_t offset);

  // The function's address. Throws std::logic_error naming `name` when it is not published.
  void* Function(const std::string& name) const;
  // The member's address inside `object`. Throws std::logic_error naming `name` when it is not
  // published or `object` is null.
  std::uint64_t Member(const void* object, const std::string& name) const;

 private:
  std::unordered_map<std::string, void*> functions_;
  std::unordered_map<std::string, std::uint64_t> members_;
};

}  // namespace sim
