// The host's hooks over the game's patchable functions (ArkApi::GetHooks()).
//
// A hook writes a jump to the detour into the patch room at the function's entry and hands the
// plugin the address just past that room, where the function's own body starts. Removing it writes
// back the bytes saved at the first install. Install and remove run on the game thread: the code
// is rewritten while nothing executes it.
//
// The registry always says what the code holds: its state changes only after a write has been read
// back, and a write that fails part-way leaves the entry as the bytes now are.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/ark_api.h"

namespace sim {

class Host;

class HookRegistry final : public ArkApi::IHooks {
 public:
  explicit HookRegistry(const Host& host) : host_(host) {}
  // Restores every hook still installed.
  ~HookRegistry() override;
  HookRegistry(const HookRegistry&) = delete;
  HookRegistry& operator=(const HookRegistry&) = delete;

  // Makes the game function at `function` hookable as `name`.
  void AddHookable(const std::string& name, void* function);

  // Refused (false) when `name` is hooked already. Throws std::logic_error for an unknown name or a
  // null detour or slot, std::runtime_error when the patch room does not hold what it must, and
  // std::system_error when the code cannot be written; the function is then not hooked.
  bool InstallHook(const std::string& name, void* detour, void** original) override;
  // False when `name` is not hooked with `detour`.
  bool RemoveHook(const std::string& name, void* detour) override;

  // The bytes of the patch room of `name` as they are now. Throws std::logic_error for an unknown
  // name.
  std::vector<std::uint8_t> PatchRoomBytes(const std::string& name) const;
  // The detour installed over `name`, or null.
  void* InstalledDetour(const std::string& name) const;

  // Restores the code of every hook installed while `owner` was the current plugin, while keeping
  // them recorded as its own: a plugin about to be unloaded has its code restored before its
  // library is unmapped, and its own RemoveHook calls still succeed.
  void ParkOwnedBy(const std::string& owner);
  // Restores and forgets, without tracing, every hook `owner` installed (parked or not); returns
  // their names.
  std::vector<std::string> RemoveOwnedBy(const std::string& owner);
  // Restores every hook. Never throws; a failure is reported on standard error.
  void RestoreAll() noexcept;

 private:
  enum class State { kFree, kInstalled, kParked };
  struct Site {
    std::uint8_t* room = nullptr;     // first byte of the patch room
    std::vector<std::uint8_t> saved;  // the room's bytes before the first install
    State state = State::kFree;
    void* detour = nullptr;  // set while installed or parked
    std::string owner;
  };

  Site& Find(std::string_view operation, const std::string& name);
  const Site& Find(std::string_view operation, const std::string& name) const;
  // Writes the saved bytes back and reads them again; the site is parked once the code is the
  // game's own, also when the write failed after copying.
  void RestoreCode(Site& site, std::string_view operation, const std::string& name);
  void Restore(Site& site, const std::string& name);

  const Host& host_;
  mutable std::mutex mutex_;
  std::map<std::string, Site, std::less<>> sites_;
};

}  // namespace sim
