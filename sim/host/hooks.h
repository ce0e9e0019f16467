// The host's hooks over the game's patchable functions (ArkApi::GetHooks()).
//
// A function's hooks form a chain in call order. The patch room at the function's entry holds a
// jump to the first detour; each detour's slot (the `original` a plugin passed) calls the next one,
// and the last one's slot calls the address just past the room, where the function's own body
// starts. A new hook goes in front: its slot is filled with the detour that was first (or the body)
// before the entry's jump is rewritten to it. Removing a hook relinks the rest: the entry's jump
// moves on to the next detour, or the slot of the detour in front of it takes over its own slot's
// target; removing the last one writes back the bytes saved at the first install. Install and
// remove keep the contract of ArkApi::IHooks (host/ark_api.h): nothing executes the function
// meanwhile. The writes still come in an order that leaves a whole chain after each (a slot is
// filled before anything leads to its detour, a hook is unlinked before it is forgotten), so one
// that fails leaves a chain that runs.
//
// Slots are plugin memory and written with plain stores; code goes through WriteCode. The registry
// always says what the code holds: its state changes only after a code write has been read back,
// and a write that fails part-way leaves the entry as the bytes now are.
//
// Trace: besides "host: InstallHook <name>" and "host: RemoveHook <name>", a change that involves
// more than one hook of a chain adds one line that says how the chain was linked, naming hooks by
// the plugin that installed them ("Forgetful's hook"; "a hook" when no plugin was current):
//   host: InstallHook <name>: in front of <hook>
//   host: RemoveHook <name>: the entry now jumps to <hook>
//   host: RemoveHook <name>: <hook> now calls <hook>            (or "... the game's own function")
// and the removal's forms after "host: unhooked <hook> from <name>: " when the host itself takes a
// plugin's hook out of a chain (before unloading it, or after a failed start-up).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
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

  // Makes the game function at `function` hookable as `name`. Throws std::logic_error while
  // `name` has hooks.
  void AddHookable(const std::string& name, void* function);

  // Puts `detour` in front of the hooks of `name`; `*original` then calls the hook that was first,
  // or the game's own body. Refused (false) when `detour` is hooked over `name` already (also when
  // UnhookOwnedBy took it out). Throws std::logic_error for an unknown name or a null detour or
  // slot, std::runtime_error when the patch room does not hold what it must, and std::system_error
  // when the code cannot be written; the function's chain is then as it was.
  bool InstallHook(const std::string& name, void* detour, void** original) override;
  // Takes `detour` out of the chain of `name` and forgets it; one UnhookOwnedBy took out is only
  // forgotten.
  // False when `detour` is not hooked over `name`.
  bool RemoveHook(const std::string& name, void* detour) override;

  // The bytes of the patch room of `name` as they are now. Throws std::logic_error for an unknown
  // name.
  std::vector<std::uint8_t> PatchRoomBytes(const std::string& name) const;
  // The detour the entry of `name` jumps to, or null.
  void* InstalledDetour(const std::string& name) const;
  // The detours a call of `name` runs through, in call order (unhooked ones are not among them).
  std::vector<void*> DetourChain(const std::string& name) const;

  // Takes every hook installed while `owner` was the current plugin out of its chain, while
  // keeping them recorded as its own: a plugin about to be unloaded has no code path lead into its
  // library once it is unmapped, its slots are never written again, and its own RemoveHook calls
  // still succeed.
  void UnhookOwnedBy(const std::string& owner);
  // Takes out and forgets every hook `owner` installed (unhooked or not), without the RemoveHook
  // trace line; returns the function's name once for each hook.
  std::vector<std::string> RemoveOwnedBy(const std::string& owner);
  // Restores the code of every hooked function and forgets every hook, writing no slot. Never
  // throws; a failure is reported on standard error.
  void RestoreAll() noexcept;

 private:
  struct Hook {
    void* detour = nullptr;
    void** slot = nullptr;  // the plugin's; written only while the hook is in the chain
    std::string owner;
  };
  struct Site {
    std::uint8_t* room = nullptr;     // first byte of the patch room
    std::vector<std::uint8_t> saved;  // the room's bytes before the first install
    std::vector<Hook> chain;          // in call order: the entry jumps to the first
    std::vector<Hook> unhooked;       // out of the chain, still recorded for their owners
  };

  Site& Find(std::string_view operation, const std::string& name);
  const Site& Find(std::string_view operation, const std::string& name) const;
  // Takes chain[index] out of the chain, relinking the rest, and returns it. Traces how the chain
  // was relinked, after `trace_prefix`, when another hook stays in it. When the entry's write
  // fails but the entry reads as intended, the hook counts as unhooked before the error goes on.
  Hook Unlink(Site& site, std::size_t index, std::string_view operation, const std::string& name,
              const std::string& trace_prefix);
  // Writes `bytes` into the patch room and reads them back. Throws what WriteCode throws, or
  // std::runtime_error when the room reads otherwise afterwards.
  void WriteEntry(Site& site, const std::vector<std::uint8_t>& bytes, std::string_view operation,
                  const std::string& name);

  const Host& host_;
  mutable std::mutex mutex_;
  std::map<std::string, Site, std::less<>> sites_;
};

}  // namespace sim
