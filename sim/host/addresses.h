// The host's table of the game's functions and member offsets, what ArkApi::GetAddress resolves.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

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
  // published or `object` is null. Inline: it runs on every roll.
  std::uint64_t Member(const void* object, const std::string& name) const {
    const std::size_t size = name.size();
    for (const PublishedMember& member : members_) {
      if (member.name.size() == size && std::memcmp(member.name.data(), name.data(), size) == 0) {
        if (object == nullptr) break;
        return reinterpret_cast<std::uintptr_t>(object) + member.offset;
      }
    }
    ThrowMemberLookupFailure(object, name);
  }

 private:
  struct PublishedMember {
    std::string name;
    std::uint64_t offset;
  };

  [[noreturn]] void ThrowMemberLookupFailure(const void* object, const std::string& name) const;

  std::unordered_map<std::string, void*> functions_;
  // The game publishes a handful of members, and one is looked up on every roll: a short list
  // compared by length, then bytes, costs less than hashing the name.
  std::vector<PublishedMember> members_;
};

}  // namespace sim
