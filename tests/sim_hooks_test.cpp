// Hooks over the game's roll: before, hooked and after removal, with the patched bytes checked.
#include "sim/host/hooks.h"
#include "sim/host/machine_code.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ark_api.h"
#include "sim/game/creature.h"
#include "sim/host/code_patch.h"
#include "sim/host/rand_state.h"
#include "support/test_host.h"

namespace {

// The one name under which these tests install and remove hooks, look the function up and read its
// patch bytes.
const std::string kRoll = sim::kGetRandomBaseLevelName;
constexpr std::array<FDinoBaseLevelWeightEntry, 2> kEntries{{{1, 1, 30}, {3, 40, 60}}};

// SetHook fills this with the way past the hook into the game's own roll. It is shared by the
// tests, so TearDown clears it; otherwise a stale pointer could hide an install that did not fill
// it.
Game::GetRandomBaseLevelFn original_roll = nullptr;
float seen_value = 0;

// Forwards to the game and adds 1000, so a hooked result is the unhooked one shifted: 7 becomes
// 1007. It calls through original_roll, so it must not run before SetHook has filled that.
int PlusThousand(APrimalDinoCharacter* dino, float value) {
  seen_value = value;
  return original_roll(dino, value) + 1000;
}

// Returns -1, which is neither a game result used here nor one plus 1000, so a call that wrongly
// ended here would show.
int OtherDetour(APrimalDinoCharacter*, float) { return -1; }

// The game's roll of a fresh creature from a fixed generator state.
int RollFromState(std::uint32_t state, float value = 0.5f) {
  // Set before the creature is built and rolled, so that the same state gives the same result on
  // every call and rolls can be compared across the hook's phases.
  sim::SetRandState(state);
  APrimalDinoCharacter dino(kEntries);
  return sim::RollBaseLevel(dino, value);
}

class sim_hooks_test : public testing::Test {
 protected:
  qm_test::TestHost host_;
  void TearDown() override { original_roll = nullptr; }
};

TEST_F(sim_hooks_test, three_phases_restore_the_game_roll_and_its_bytes) {
  const std::vector<std::uint8_t> nops = host_.hooks().PatchRoomBytes(kRoll);
  // The unhooked bytes are the reference for the check after removal, so the test stops here if
  // the room is already patched.
  ASSERT_TRUE(sim::IsNopRoom(nops));
  std::vector<int> unhooked;
  for (std::uint32_t state : {1u, 77u, 123456789u}) unhooked.push_back(RollFromState(state));

  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  ASSERT_NE(original_roll, nullptr);
  const std::vector<std::uint8_t> patched = host_.hooks().PatchRoomBytes(kRoll);
  // jmp [rip+0] and the detour's address right after it.
  EXPECT_EQ(std::vector<std::uint8_t>(patched.begin(), patched.begin() + 6),
            (std::vector<std::uint8_t>{0xFF, 0x25, 0, 0, 0, 0}));
  std::uint64_t target = 0;
  // The address starts at offset 6, right after the jump, where a 64-bit read would not be
  // aligned; memcpy has no such need.
  std::memcpy(&target, patched.data() + 6, sizeof target);
  EXPECT_EQ(target, reinterpret_cast<std::uint64_t>(&PlusThousand));
  std::vector<int> hooked;
  for (std::uint32_t state : {1u, 77u, 123456789u}) hooked.push_back(RollFromState(state));
  // The detour runs the real roll from the same state, so the difference must be exactly 1000. A
  // hook that used up random numbers on the way would break this.
  for (std::size_t i = 0; i < hooked.size(); ++i) EXPECT_EQ(hooked[i], unhooked[i] + 1000) << i;

  ASSERT_TRUE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand));
  // Removal has to put back the bytes that were there, not merely make the detour unreachable.
  EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), nops);
  std::vector<int> after;
  for (std::uint32_t state : {1u, 77u, 123456789u}) after.push_back(RollFromState(state));
  EXPECT_EQ(after, unhooked);
}

TEST_F(sim_hooks_test, every_way_the_game_calls_its_roll_reaches_the_detour) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  APrimalDinoCharacter dino({}, 7);
  EXPECT_EQ(sim::RollBaseLevel(dino, 0.5f), 1007);
  EXPECT_EQ(dino.GetRandomBaseLevel(0.5f), 1007);
  // The address is looked up while the hook is in place, and a call through it still lands in the
  // detour, unlike a call through original_roll.
  auto looked_up = reinterpret_cast<Game::GetRandomBaseLevelFn>(ArkApi::GetAddress(kRoll));
  EXPECT_EQ(looked_up(&dino, 0.5f), 1007);
  // The count is kept on the game's side: three calls reached its own roll once each, through the
  // detour.
  EXPECT_EQ(dino.game_roll_count, 3);
}

TEST_F(sim_hooks_test, value_reaches_detour_and_game_unchanged) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  // Values that arithmetic or a conversion on the way could alter: a negative zero, a number near
  // the float's upper limit and the smallest denormal.
  for (float value : {-0.0f, 0.25f, 3.0e38f, std::numeric_limits<float>::denorm_min()}) {
    APrimalDinoCharacter dino({}, 1);
    sim::RollBaseLevel(dino, value);
    // Bits are compared because -0.0f == 0.0f would hide a lost sign. The check is made at both
    // ends, in the detour and in the game.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(seen_value), std::bit_cast<std::uint32_t>(value));
    ASSERT_TRUE(dino.last_roll_value.has_value());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*dino.last_roll_value),
              std::bit_cast<std::uint32_t>(value));
  }
}

TEST_F(sim_hooks_test, double_install_is_refused_and_keeps_the_first_hook) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  const auto first_original = original_roll;
  const std::vector<std::uint8_t> patched = host_.hooks().PatchRoomBytes(kRoll);

  // A slot of its own, so that a refused install that wrote to it would be noticed without
  // touching original_roll.
  Game::GetRandomBaseLevelFn second_slot = nullptr;
  EXPECT_FALSE(ArkApi::GetHooks().SetHook(kRoll, &OtherDetour, &second_slot));
  // Installing the same detour again is refused as well; it does not count as a success that
  // changes nothing.
  EXPECT_FALSE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &second_slot));
  EXPECT_EQ(second_slot, nullptr);
  EXPECT_EQ(original_roll, first_original);
  EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), patched);
  APrimalDinoCharacter dino({}, 5);
  // 1005 shows the first detour running once: a second layer of it would give 2005, and the other
  // detour -1.
  EXPECT_EQ(sim::RollBaseLevel(dino, 0), 1005);
}

TEST_F(sim_hooks_test, removal_is_refused_unless_that_detour_is_installed) {
  const std::vector<std::uint8_t> nops = host_.hooks().PatchRoomBytes(kRoll);
  ASSERT_TRUE(sim::IsNopRoom(nops));
  // With nothing installed, removal returns false and leaves the bytes alone; it does not throw,
  // as it does for an unknown name.
  EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand));
  EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), nops);

  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  // The detour must match the installed one, so one owner cannot remove another's hook by name
  // alone.
  EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, &OtherDetour));
  APrimalDinoCharacter dino({}, 5);
  EXPECT_EQ(sim::RollBaseLevel(dino, 0), 1005);

  EXPECT_TRUE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand));
  EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand));
  EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), nops);
}

TEST_F(sim_hooks_test, hook_can_be_installed_again_after_removal) {
  for (int round = 0; round < 3; ++round) {
    // From the second round on, original_roll still holds the pointer of the round before; SetHook
    // must accept a slot that is not null.
    ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll)) << round;
    APrimalDinoCharacter dino({}, 2);
    EXPECT_EQ(sim::RollBaseLevel(dino, 0), 1002);
    ASSERT_TRUE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand)) << round;
    EXPECT_EQ(sim::RollBaseLevel(dino, 0), 2);
  }
}

TEST_F(sim_hooks_test, unknown_names_fail_loudly_naming_them) {
  const std::string name = "APrimalDinoCharacter.NoSuchFunction";
  Game::GetRandomBaseLevelFn slot = nullptr;
  // Both calls must throw for a name the host does not know, since a plain false already means
  // that a hook was refused.
  for (const bool install : {true, false}) {
    try {
      if (install) {
        ArkApi::GetHooks().SetHook(name, &PlusThousand, &slot);
      } else {
        ArkApi::GetHooks().DisableHook(name, &PlusThousand);
      }
      // Reached only when the call returned, as a throw goes straight to the handler.
      ADD_FAILURE() << "no exception, install=" << install;
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(slot, nullptr);
}

}  // namespace

TEST(sim_hooks_nop_room_test, accepts_compiler_nop_fills_only) {
  using Bytes = std::vector<std::uint8_t>;
  // A room counts only if it splits into whole NOPs up to its last byte. The third fill splits
  // into 2 + 3 + 4 + 7 = 16 bytes, and clang's into 10 + 6.
  const std::pair<Bytes, bool> cases[] = {
      {Bytes(16, 0x90), true},
      // clang's fill: cs nopw 0x200(%rax,%rax,1); nopw 0x8(%rax,%rax,1)
      {{0x2E, 0x66, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x02, 0x00, 0x00, 0x66, 0x0F, 0x1F, 0x44, 0x00,
        0x08},
       true},
      {{0x66, 0x90, 0x0F, 0x1F, 0x00, 0x0F, 0x1F, 0x40, 0x00, 0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00,
        0x00},
       true},
      {{0x90, 0x90, 0x0F, 0x1F, 0x44, 0x00}, false},  // the last NOP needs one more byte
      {{0x0F, 0x1F, 0x48, 0x00}, false},              // reg field 1: not a NOP
      {{0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, false},  // a jump, as a hook writes
      {{0x90, 0xC3}, false},
  };
  for (const auto& [bytes, nop] : cases) EXPECT_EQ(sim::IsNopRoom(bytes), nop);
}

namespace {

// Takes the place of the call that changes page protection: it changes nothing and reports EACCES,
// so a patch fails before its bytes can be written.
bool FailingProtect(std::uintptr_t, std::size_t, unsigned, int& error) {
  error = EACCES;
  return false;
}

TEST_F(sim_hooks_test, a_write_that_fails_leaves_the_game_unhooked_and_the_registry_empty) {
  const std::vector<std::uint8_t> before = host_.hooks().PatchRoomBytes(kRoll);
  const int unhooked = RollFromState(77);
  {
    // Only the protection call is replaced; the query stays the system's. The scope must close
    // before the next install, which needs the real call again.
    sim::ScopedPageCalls failing({sim::SystemPageCalls().query, &FailingProtect});
    // A failed write throws, unlike a refused install, which returns false.
    EXPECT_THROW(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll),
                 std::system_error);
  }
  EXPECT_EQ(host_.hooks().InstalledDetour(kRoll), nullptr);
  EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), before);
  EXPECT_EQ(RollFromState(77), unhooked);
  // Nothing half-done stays behind: the next install works.
  EXPECT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  EXPECT_EQ(RollFromState(77), unhooked + 1000);
}

TEST_F(sim_hooks_test, a_removal_that_fails_keeps_the_hook_recorded_and_working) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  const int hooked = RollFromState(77);
  {
    sim::ScopedPageCalls failing({sim::SystemPageCalls().query, &FailingProtect});
    EXPECT_THROW(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand), std::system_error);
  }
  // The detour is still in the code, so the registry must still name it; without that record the
  // later removal would be refused.
  EXPECT_EQ(host_.hooks().InstalledDetour(kRoll), reinterpret_cast<void*>(&PlusThousand));
  EXPECT_EQ(RollFromState(77), hooked);
  EXPECT_TRUE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand));
  EXPECT_EQ(RollFromState(77), hooked - 1000);
}

}  // namespace
