// InstallHook/RemoveHook: chains of detours in front of the game's body, linked through the
// plugins' slots and one checked write of the patch room.
#include "sim/host/hooks.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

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

// True when the patch room holds exactly `bytes` (kPatchRoom of them).
bool Holds(const std::uint8_t* room, const std::vector<std::uint8_t>& bytes) {
  return bytes.size() == kPatchRoom && std::equal(bytes.begin(), bytes.end(), room);
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const auto b : bytes) text += fmt::format("{:02x}", b);
  return text;
}

// How the trace names a hook: by the plugin that installed it.
std::string Describe(const std::string& owner) {
  return owner.empty() ? "a hook" : owner + "'s hook";
}

// Calls `unlink(index)` for each hook of `owner` still in `site`'s chain; `unlink` takes it out
// of the chain.
template <typename Site, typename Unlink>
void ForEachLinkedHookOf(Site& site, const std::string& owner, Unlink&& unlink) {
  for (std::size_t i = 0; i < site.chain.size();) {
    if (site.chain[i].owner == owner) {
      unlink(i);
    } else {
      ++i;
    }
  }
}

// How a hook the host takes out of its chain itself is traced.
template <typename Site>
std::string UnhookedPrefix(const Site& site, std::size_t index, const std::string& name) {
  return fmt::format("host: unhooked {} from {}: ", Describe(site.chain[index].owner), name);
}

}  // namespace

HookRegistry::~HookRegistry() { RestoreAll(); }

void HookRegistry::AddHookable(const std::string& name, void* function) {
  std::lock_guard lock(mutex_);
  Site& site = sites_[name];
  if (!site.chain.empty() || !site.unhooked.empty()) {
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

void HookRegistry::WriteEntry(Site& site, const std::vector<std::uint8_t>& bytes,
                              std::string_view operation, const std::string& name) {
  WriteCode(site.room, bytes);
  if (!Holds(site.room, bytes)) {
    throw std::runtime_error(fmt::format("{} {}: the code at {} reads {} after writing {}",
                                         operation, name, static_cast<void*>(site.room),
                                         Hex(CurrentBytes(site.room)), Hex(bytes)));
  }
}

bool HookRegistry::InstallHook(const std::string& name, void* detour, void** original) {
  host_.Trace("host: InstallHook " + name);
  if (detour == nullptr || original == nullptr) {
    throw std::logic_error(fmt::format("InstallHook {}: null {}", name,
                                       detour == nullptr ? "detour" : "original slot"));
  }
  std::lock_guard lock(mutex_);
  Site& site = Find("InstallHook", name);
  const auto same = [detour](const Hook& hook) { return hook.detour == detour; };
  if (std::ranges::any_of(site.chain, same) || std::ranges::any_of(site.unhooked, same)) {
    return false;
  }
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
  } else if (before != (site.chain.empty() ? site.saved : JumpTo(site.chain.front().detour))) {
    throw std::runtime_error(
        fmt::format("InstallHook {}: the code at {} was changed by someone else", name,
                    static_cast<void*>(site.room)));
  }
  // The slot is filled before the jump can lead to the detour: it calls what was first until now,
  // or the body, which starts right after the room.
  *original =
      site.chain.empty() ? static_cast<void*>(site.room + kPatchRoom) : site.chain.front().detour;
  Hook hook{detour, original, CurrentPluginOwner()};
  const std::vector<std::uint8_t> jump = JumpTo(detour);
  const std::string linked = site.chain.empty()
                                 ? std::string()
                                 : fmt::format("host: InstallHook {}: in front of {}", name,
                                               Describe(site.chain.front().owner));
  site.chain.reserve(site.chain.size() + 1);  // recording the hook after the write cannot fail
  try {
    WriteEntry(site, jump, "InstallHook", name);
  } catch (...) {
    // Whatever the failed write left, the entry records what the code now holds: a jump that
    // made it in is recorded, so that removal finds it.
    if (Holds(site.room, jump)) site.chain.insert(site.chain.begin(), std::move(hook));
    throw;
  }
  site.chain.insert(site.chain.begin(), std::move(hook));
  if (!linked.empty()) host_.Trace(linked);
  return true;
}

// Nothing may lead into the hook once it is out: the entry's jump or the slot of the hook in front
// is relinked first, and the hook is dropped from the chain only then.
HookRegistry::Hook HookRegistry::Unlink(Site& site, std::size_t index, std::string_view operation,
                                        const std::string& name, const std::string& trace_prefix) {
  std::vector<Hook>& chain = site.chain;
  const bool has_next = index + 1 < chain.size();
  // Prepared up front, so that once the code or the slot is relinked nothing can fail.
  std::string relinked;
  if (index == 0) {
    if (has_next) relinked = "the entry now jumps to " + Describe(chain[1].owner);
  } else {
    relinked = fmt::format("{} now calls {}", Describe(chain[index - 1].owner),
                           has_next ? Describe(chain[index + 1].owner) : "the game's own function");
  }
  site.unhooked.reserve(site.unhooked.size() + 1);
  if (index == 0) {
    const std::vector<std::uint8_t> entry = has_next ? JumpTo(chain[1].detour) : site.saved;
    try {
      WriteEntry(site, entry, operation, name);
    } catch (...) {
      // The game no longer reaches the hook when the entry reads as intended: it is out of the
      // chain, and stays recorded for a later removal.
      if (Holds(site.room, entry)) {
        site.unhooked.push_back(std::move(chain.front()));
        chain.erase(chain.begin());
      }
      throw;
    }
  } else {
    *chain[index - 1].slot =
        has_next ? chain[index + 1].detour : static_cast<void*>(site.room + kPatchRoom);
  }
  Hook hook = std::move(chain[index]);
  chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(index));
  if (!relinked.empty()) host_.Trace(trace_prefix + relinked);
  return hook;
}

bool HookRegistry::RemoveHook(const std::string& name, void* detour) {
  host_.Trace("host: RemoveHook " + name);
  std::lock_guard lock(mutex_);
  Site& site = Find("RemoveHook", name);
  const auto same = [detour](const Hook& hook) { return hook.detour == detour; };
  if (const auto linked = std::ranges::find_if(site.chain, same); linked != site.chain.end()) {
    Unlink(site, static_cast<std::size_t>(linked - site.chain.begin()), "RemoveHook", name,
           fmt::format("host: RemoveHook {}: ", name));
    return true;
  }
  // A hook UnhookOwnedBy took out is out of the chain already.
  if (const auto unhooked = std::ranges::find_if(site.unhooked, same);
      unhooked != site.unhooked.end()) {
    site.unhooked.erase(unhooked);
    return true;
  }
  return false;
}

std::vector<std::uint8_t> HookRegistry::PatchRoomBytes(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return CurrentBytes(Find("PatchRoomBytes", name).room);
}

void* HookRegistry::InstalledDetour(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const Site& site = Find("InstalledDetour", name);
  return site.chain.empty() ? nullptr : site.chain.front().detour;
}

std::vector<void*> HookRegistry::DetourChain(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::vector<void*> detours;
  for (const Hook& hook : Find("DetourChain", name).chain) detours.push_back(hook.detour);
  return detours;
}

void HookRegistry::UnhookOwnedBy(const std::string& owner) {
  std::lock_guard lock(mutex_);
  // Named references, not a structured binding: clang 14 cannot capture those.
  for (auto& entry : sites_) {
    const std::string& name = entry.first;
    Site& site = entry.second;
    ForEachLinkedHookOf(site, owner, [&](std::size_t i) {
      site.unhooked.push_back(Unlink(site, i, "Unhooking", name, UnhookedPrefix(site, i, name)));
    });
  }
}

std::vector<std::string> HookRegistry::RemoveOwnedBy(const std::string& owner) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> removed;
  // Named references, not a structured binding: clang 14 cannot capture those.
  for (auto& entry : sites_) {
    const std::string& name = entry.first;
    Site& site = entry.second;
    ForEachLinkedHookOf(site, owner, [&](std::size_t i) {
      Unlink(site, i, "Removing hook", name, UnhookedPrefix(site, i, name));
      removed.push_back(name);
    });
    const std::size_t unhooked =
        std::erase_if(site.unhooked, [&owner](const Hook& hook) { return hook.owner == owner; });
    removed.insert(removed.end(), unhooked, name);
  }
  return removed;
}

// The game must run exactly its own code: one write of the saved bytes takes the whole chain out,
// and the hooks are forgotten only once the code is verified to be the game's own.
void HookRegistry::RestoreAll() noexcept {
  std::lock_guard lock(mutex_);
  for (auto& [name, site] : sites_) {
    if (!site.chain.empty()) {
      try {
        WriteEntry(site, site.saved, "Restoring hook", name);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "ArkApi: could not restore hook %s: %s\n", name.c_str(), error.what());
        if (!Holds(site.room, site.saved)) continue;
      }
    }
    site.chain.clear();
    site.unhooked.clear();
  }
}

}  // namespace sim
