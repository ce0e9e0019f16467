// InstallHook/RemoveHook: one bracket over the patch room, used both ways.
#include "sim/host/hooks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>

#include <fmt/format.h>

#include "host/ark_api.h"
#include "sim/game/creature.h"
#include "sim/game/patchable.h"
#include "sim/host/code_patch.h"
#include "sim/host/plugin_owner.h"
#include "sim/host/trace.h"

#if !defined(__x86_64__)
#error "The hooks write x86-64 machine code."
#endif

namespace sim {
namespace {

constexpr std::uint8_t kNop = 0x90;
constexpr std::array<std::uint8_t, 4> kEndbr64{0xF3, 0x0F, 0x1E, 0xFA};
// jmp qword ptr [rip+0], followed by the 8-byte target.
constexpr std::array<std::uint8_t, 6> kJumpIndirect{0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
constexpr std::size_t kJumpSize = kJumpIndirect.size() + sizeof(std::uint64_t);
static_assert(kJumpSize <= kPatchRoom);

using Room = std::array<std::uint8_t, kPatchRoom>;

struct HookSite {
  std::uint8_t* room = nullptr;  // first byte of the NOP room
  Room saved{};                  // the room's bytes before the first install
  bool prepared = false;
  void* detour = nullptr;        // non-null while installed
  std::string owner;
};

struct HookTable {
  std::mutex mutex;
  std::map<std::string, HookSite, std::less<>> sites;
};

std::uint8_t* PatchRoomOf(void* function) {
  auto* entry = static_cast<std::uint8_t*>(function);
  if (std::memcmp(entry, kEndbr64.data(), kEndbr64.size()) == 0) return entry + kEndbr64.size();
  return entry;
}

HookTable& Table() {
  static auto* table = [] {
    auto* t = new HookTable;
    t->sites[kGetRandomBaseLevelName].room =
        PatchRoomOf(reinterpret_cast<void*>(GetRandomBaseLevelFunction()));
    return t;
  }();
  return *table;
}

HookSite& FindSite(HookTable& table, std::string_view operation, const std::string& name) {
  const auto found = table.sites.find(name);
  if (found == table.sites.end()) {
    throw std::logic_error(fmt::format("{}: no hookable game function named '{}'", operation, name));
  }
  return found->second;
}

Room CurrentBytes(const HookSite& site) {
  Room bytes;
  std::memcpy(bytes.data(), site.room, bytes.size());
  return bytes;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const auto b : bytes) text += fmt::format("{:02x}", b);
  return text;
}

// Saves the room's bytes once and checks they are the NOPs the compiler reserved: anything else
// means the entry is not laid out as the hook expects, and writing there would break the code.
void Prepare(HookSite& site, const std::string& name) {
  if (site.prepared) return;
  const Room bytes = CurrentBytes(site);
  if (!IsNopRoom(bytes)) {
    throw std::runtime_error(fmt::format("InstallHook {}: expected {} NOP bytes at {}, found {}",
                                         name, kPatchRoom, static_cast<void*>(site.room),
                                         Hex(bytes)));
  }
  site.saved = bytes;
  site.prepared = true;
}

Room JumpTo(void* detour) {
  Room code;
  code.fill(kNop);
  std::memcpy(code.data(), kJumpIndirect.data(), kJumpIndirect.size());
  const auto target = reinterpret_cast<std::uint64_t>(detour);
  std::memcpy(code.data() + kJumpIndirect.size(), &target, sizeof target);
  return code;
}

}  // namespace

bool IsNopRoom(std::span<const std::uint8_t> bytes) {
  constexpr std::uint8_t kOperandSize = 0x66;
  constexpr std::uint8_t kSegmentCs = 0x2E;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t op = at;
    while (op < bytes.size() && (bytes[op] == kOperandSize || bytes[op] == kSegmentCs)) ++op;
    if (op < bytes.size() && bytes[op] == kNop) {
      at = op + 1;
      continue;
    }
    // nop r/m: 0F 1F with a ModRM whose reg field is 0, then its SIB and displacement.
    if (op + 2 >= bytes.size() || bytes[op] != 0x0F || bytes[op + 1] != 0x1F) return false;
    const std::uint8_t modrm = bytes[op + 2];
    const unsigned mod = modrm >> 6;
    const unsigned reg = (modrm >> 3) & 7u;
    const unsigned rm = modrm & 7u;
    if (reg != 0) return false;
    std::size_t length = 3;
    bool sib_base_disp32 = false;
    if (mod != 3 && rm == 4) {
      if (op + 3 >= bytes.size()) return false;
      sib_base_disp32 = mod == 0 && (bytes[op + 3] & 7u) == 5;
      ++length;
    }
    if (mod == 1) length += 1;
    if (mod == 2 || (mod == 0 && rm == 5) || sib_base_disp32) length += 4;
    at = op + length;
  }
  return at == bytes.size();
}

namespace {

class Hooks final : public ArkApi::IHooks {
 public:
  bool InstallHook(const std::string& name, void* detour, void** original) override {
    Trace("host: InstallHook " + name);
    if (detour == nullptr || original == nullptr) {
      throw std::logic_error(fmt::format("InstallHook {}: null {}", name,
                                         detour == nullptr ? "detour" : "original slot"));
    }
    HookTable& table = Table();
    std::lock_guard lock(table.mutex);
    HookSite& site = FindSite(table, "InstallHook", name);
    if (site.detour != nullptr) return false;
    Prepare(site, name);
    if (CurrentBytes(site) != site.saved) {
      throw std::runtime_error(fmt::format("InstallHook {}: the code at {} was changed by someone else",
                                           name, static_cast<void*>(site.room)));
    }
    // The body starts right after the room; the slot is filled before the jump can lead there.
    *original = site.room + kPatchRoom;
    WriteCode(site.room, JumpTo(detour));
    site.detour = detour;
    site.owner = CurrentPluginOwner();
    return true;
  }

  bool RemoveHook(const std::string& name, void* detour) override {
    Trace("host: RemoveHook " + name);
    HookTable& table = Table();
    std::lock_guard lock(table.mutex);
    HookSite& site = FindSite(table, "RemoveHook", name);
    if (site.detour == nullptr || site.detour != detour) return false;
    Restore(site);
    return true;
  }

  // Writes the saved bytes back and reads them again: the game must run exactly its own code.
  static void Restore(HookSite& site) {
    WriteCode(site.room, site.saved);
    site.detour = nullptr;
    site.owner.clear();
    if (CurrentBytes(site) != site.saved) {
      throw std::runtime_error(fmt::format("RemoveHook: the code at {} reads {} after restoring {}",
                                           static_cast<void*>(site.room), Hex(CurrentBytes(site)),
                                           Hex(site.saved)));
    }
  }
};

Hooks& TheHooks() {
  static auto* hooks = new Hooks;
  return *hooks;
}

}  // namespace

std::vector<std::uint8_t> PatchRoomBytes(const std::string& name) {
  HookTable& table = Table();
  std::lock_guard lock(table.mutex);
  const Room bytes = CurrentBytes(FindSite(table, "PatchRoomBytes", name));
  return {bytes.begin(), bytes.end()};
}

void* InstalledDetour(const std::string& name) {
  HookTable& table = Table();
  std::lock_guard lock(table.mutex);
  return FindSite(table, "InstalledDetour", name).detour;
}

std::vector<std::string> RemoveHooksOwnedBy(const std::string& owner) {
  HookTable& table = Table();
  std::lock_guard lock(table.mutex);
  std::vector<std::string> removed;
  for (auto& [name, site] : table.sites) {
    if (site.detour != nullptr && site.owner == owner) {
      Hooks::Restore(site);
      removed.push_back(name);
    }
  }
  return removed;
}

}  // namespace sim

namespace ArkApi {

IHooks& GetHooks() { return sim::TheHooks(); }

}  // namespace ArkApi
