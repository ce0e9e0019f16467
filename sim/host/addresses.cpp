// ArkApi::GetAddress: the game's functions and member offsets by name. Both run on the roll's hot
// path, so they look the caller's string up as it is, without copying it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "host/ark_api.h"
#include "sim/game/controller.h"
#include "sim/game/creature.h"
#include "sim/game/fmemory.h"

namespace {

const std::unordered_map<std::string, void*>& Functions() {
  static const std::unordered_map<std::string, void*> functions{
      {"FMemory.Malloc", reinterpret_cast<void*>(&sim::FMemoryMalloc)},
      {"FMemory.Free", reinterpret_cast<void*>(&sim::FMemoryFree)},
      {"AShooterPlayerController.ClientServerChatDirectMessage",
       reinterpret_cast<void*>(&sim::ClientServerChatDirectMessage)},
      {sim::kGetRandomBaseLevelName, reinterpret_cast<void*>(sim::GetRandomBaseLevelFunction())},
  };
  return functions;
}

const std::unordered_map<std::string, std::uint64_t>& MemberOffsets() {
  static const std::unordered_map<std::string, std::uint64_t> offsets{
      {sim::kWeightEntriesName, sim::WeightEntriesOffset()},
  };
  return offsets;
}

}  // namespace

namespace ArkApi {

void* GetAddress(const std::string& name) {
  const auto& functions = Functions();
  const auto found = functions.find(name);
  if (found == functions.end()) {
    throw std::logic_error(fmt::format("GetAddress: no game function named '{}'", name));
  }
  return found->second;
}

std::uint64_t GetAddress(const void* object, const std::string& name) {
  const auto& offsets = MemberOffsets();
  const auto found = offsets.find(name);
  if (found == offsets.end()) {
    throw std::logic_error(fmt::format("GetAddress: no game member named '{}'", name));
  }
  if (object == nullptr) {
    throw std::logic_error(fmt::format("GetAddress: member '{}' of a null object", name));
  }
  return reinterpret_cast<std::uintptr_t>(object) + found->second;
}

}  // namespace ArkApi
