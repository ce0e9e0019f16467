// InstallHook/RemoveHook: one bracket over the patch room, used both ways.
#include "sim/host/hooks.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>

#include <fmt/format.h>

#include "sim/host/code_patch.h"
#include "sim/host/host.h"
#include "sim/host/machine_code.h"
#include "sim/host/plugin_owner.h"

namespace sim {
namespace {

std::vector<std::uint8_t> CurrentBytes(const std::uint8_t* room) {
  return {room, room + kPatchRoom};
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const auto b : bytes) text += fmt::format("{:02x}", b);
  return text;
}

}  // namespace

HookRegistry::~HookRegistry() { RestoreAll(); }

void HookRegistry::AddHookable(const std::string& name, void* function) {
  std::lock_guard lock(mutex_);
  Site& site = sites_[name];
  if (site.state != State::kFree) {
    throw std::logic_error(fmt::format("AddHookable {}: the function is hooked", name));
  }
  site = Site{};
  site.room = PatchRoomOf(function);
}

HookRegistry::Site& HookRegistry::Find(std::string_view operation, const std::string& name) {
  const auto found = sites_.find(name);
  if (found == sites_.end()) {
    throw std::logic_error(
        fmt::format("{}: no hookable game function named '{}'", operation, name));
  }
  return found->second;
}

const HookRegistry::Site& HookRegistry::Find(std::string_view operation,
                                             const std::string& name) const {
  return const_cast<HookRegistry*>(this)->Find(operation, name);
}

bool HookRegistry::InstallHook(const std::string& name, void* detour, void** original) {
  host_.Trace("host: InstallHook " + name);
  if (detour == nullptr || original == nullptr) {
    throw std::logic_error(fmt::format("InstallHook {}: null {}", name,
                                       detour == nullptr ? "detour" : "original slot"));
  }
  std::lock_guard lock(mutex_);
  Site& site = Find("InstallHook", name);
  if (site.state != State::kFree) return false;
  const std::vector<std::uint8_t> before = CurrentBytes(site.room);
  if (site.saved.empty()) {
    // The bytes are saved once and must be the no-ops the compiler reserved: anything else means
    // the entry is not laid out as the hook expects, and writing there would break the code.
    if (!IsNopRoom(before)) {
      throw std::runtime_error(fmt::format("InstallHook {}: expected {} NOP bytes at {}, found {}",
                                           name, kPatchRoom, static_cast<void*>(site.room),
                                           Hex(before)));
    }
    site.saved = before;
  } else if (before != site.saved) {
    throw std::runtime_error(
        fmt::format("InstallHook {}: the code at {} was changed by someone else", name,
                    static_cast<void*>(site.room)));
  }
  // The body starts right after the room; the slot is filled before the jump can lead there.
  *original = site.room + kPatchRoom;
  const std::vector<std::uint8_t> jump = JumpTo(detour);
  try {
    WriteCode(site.room, jump);
  } catch (...) {
    // Whatever the failed write left, the entry records what the code now holds: a jump that
    // made it in is recorded, so that removal finds it.
    if (CurrentBytes(site.room) == jump) {
      site.state = State::kInstalled;
      site.detour = detour;
      site.owner = CurrentPluginOwner();
    }
    throw;
  }
  if (CurrentBytes(site.room) != jump) {
    throw std::runtime_error(fmt::format("InstallHook {}: the code at {} reads {} after writing {}",
                                         name, static_cast<void*>(site.room),
                                         Hex(CurrentBytes(site.room)), Hex(jump)));
  }
  site.state = State::kInstalled;
  site.detour = detour;
  site.owner = CurrentPluginOwner();
  return true;
}

bool HookRegistry::RemoveHook(const std::string& name, void* detour) {
  host_.Trace("host: RemoveHook " + name);
  std::lock_guard lock(mutex_);
  Site& site = Find("RemoveHook", name);
  if (site.state == State::kFree || site.detour != detour) return false;
  Restore(site, name);
  return true;
}

void HookRegistry::RestoreCode(Site& site, std::string_view operation, const std::string& name) {
  try {
    WriteCode(site.room, site.saved);
  } catch (...) {
    if (CurrentBytes(site.room) == site.saved) site.state = State::kParked;
    throw;
  }
  if (CurrentBytes(site.room) != site.saved) {
    throw std::runtime_error(fmt::format("{} {}: the code at {} reads {} after restoring {}",
                                         operation, name, static_cast<void*>(site.room),
                                         Hex(CurrentBytes(site.room)), Hex(site.saved)));
  }
  site.state = State::kParked;
}

// The game must run exactly its own code: the entry is forgotten only once its code is verified to
// be the game's own.
void HookRegistry::Restore(Site& site, const std::string& name) {
  if (site.state == State::kInstalled) RestoreCode(site, "RemoveHook", name);
  site.state = State::kFree;
  site.detour = nullptr;
  site.owner.clear();
}

std::vector<std::uint8_t> HookRegistry::PatchRoomBytes(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return CurrentBytes(Find("PatchRoomBytes", name).room);
}

void* HookRegistry::InstalledDetour(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return Find("InstalledDetour", name).detour;
}

void HookRegistry::ParkOwnedBy(const std::string& owner) {
  std::lock_guard lock(mutex_);
  for (auto& [name, site] : sites_) {
    if (site.state == State::kInstalled && site.owner == owner)
      RestoreCode(site, "Parking hook", name);
  }
}

std::vector<std::string> HookRegistry::RemoveOwnedBy(const std::string& owner) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> removed;
  for (auto& [name, site] : sites_) {
    if (site.state != State::kFree && site.owner == owner) {
      Restore(site, name);
      removed.push_back(name);
    }
  }
  return removed;
}

void HookRegistry::RestoreAll() noexcept {
  std::lock_guard lock(mutex_);
  for (auto& [name, site] : sites_) {
    if (site.state == State::kFree) continue;
    try {
      Restore(site, name);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "ArkApi: could not restore hook %s: %s\n", name.c_str(), error.what());
    }
  }
}

}  // namespace sim
