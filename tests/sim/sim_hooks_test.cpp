// Hooks over the game's roll: before, hooked and after removal, with the patched bytes checked.
#include "sim/host/hooks.h"
#include "sim/host/machine_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ark_api.h"
#include "sim/game/creature.h"
#include "sim/host/code_patch.h"
#include "sim/host/plugin_owner.h"
#include "sim/host/rand_state.h"
#include "support/test_host.h"

namespace {

const std::string kRoll = sim::kGetRandomBaseLevelName;
constexpr std::array<FDinoBaseLevelWeightEntry, 2> kEntries{{{1, 1, 30}, {3, 40, 60}}};

Game::GetRandomBaseLevelFn original_roll = nullptr;
float seen_value = 0;

int PlusThousand(APrimalDinoCharacter* dino, float value) {
  seen_value = value;
  return original_roll(dino, value) + 1000;
}

int OtherDetour(APrimalDinoCharacter*, float) { return -1; }

// Detours that chain: each calls its slot and changes the result in its own way, so the result of
// a chain tells their order.
Game::GetRandomBaseLevelFn plus_one_slot = nullptr;
Game::GetRandomBaseLevelFn times_ten_slot = nullptr;
int PlusOne(APrimalDinoCharacter* dino, float value) { return plus_one_slot(dino, value) + 1; }
int TimesTen(APrimalDinoCharacter* dino, float value) { return times_ten_slot(dino, value) * 10; }

struct ChainedDetour {
  const char* label;
  Game::GetRandomBaseLevelFn detour;
  Game::GetRandomBaseLevelFn* slot;
  int (*apply)(int);  // what the detour makes of the result of the rest of the chain
};
const ChainedDetour kChained[] = {
    {"+1000", &PlusThousand, &original_roll, [](int rolled) { return rolled + 1000; }},
    {"+1", &PlusOne, &plus_one_slot, [](int rolled) { return rolled + 1; }},
    {"x10", &TimesTen, &times_ten_slot, [](int rolled) { return rolled * 10; }},
};

void* Address(Game::GetRandomBaseLevelFn function) { return reinterpret_cast<void*>(function); }

// The game's roll of a fresh creature from a fixed generator state.
int RollFromState(std::uint32_t state, float value = 0.5f) {
  sim::SetRandState(state);
  APrimalDinoCharacter dino(kEntries);
  return sim::RollBaseLevel(dino, value);
}

class sim_hooks_test : public testing::Test {
 protected:
  qm_test::TestHost host_;
  void SetUp() override {
    for (const std::uint32_t state : {1u, 77u}) unhooked_[state] = RollFromState(state);
  }
  void TearDown() override {
    for (const ChainedDetour& chained : kChained) *chained.slot = nullptr;
  }

  // Where the game's own body starts: what the last slot of a chain calls.
  static void* Body() { return sim::PatchRoomOf(ArkApi::GetAddress(kRoll)) + sim::kPatchRoom; }

  // The hooks of the roll are exactly `chain` (indices into kChained, in call order): the entry
  // jumps to the first, each slot calls the next one or the body, and the roll composes them.
  void ExpectChain(const std::vector<std::size_t>& chain, const std::string& context) {
    SCOPED_TRACE(context);
    std::vector<void*> detours;
    for (const std::size_t i : chain) detours.push_back(Address(kChained[i].detour));
    EXPECT_EQ(host_.hooks().DetourChain(kRoll), detours);
    EXPECT_EQ(host_.hooks().InstalledDetour(kRoll), detours.empty() ? nullptr : detours.front());
    bool linked = true;
    for (std::size_t at = 0; at < chain.size(); ++at) {
      const void* next = at + 1 < chain.size() ? detours[at + 1] : Body();
      EXPECT_EQ(Address(*kChained[chain[at]].slot), next) << kChained[chain[at]].label;
      linked = linked && Address(*kChained[chain[at]].slot) == next;
    }
    // A slot that leads elsewhere may lead into a hook taken out of its chain, whose slot is
    // cleared: not called.
    if (!linked) return;
    for (const std::uint32_t state : {1u, 77u}) {
      int expected = unhooked_.at(state);
      for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        expected = kChained[*it].apply(expected);
      EXPECT_EQ(RollFromState(state), expected) << "state " << state;
    }
  }

  std::map<std::uint32_t, int> unhooked_;
};

TEST_F(sim_hooks_test, three_phases_restore_the_game_roll_and_its_bytes) {
  const std::vector<std::uint8_t> nops = host_.hooks().PatchRoomBytes(kRoll);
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
  std::memcpy(&target, patched.data() + 6, sizeof target);
  EXPECT_EQ(target, reinterpret_cast<std::uint64_t>(&PlusThousand));
  std::vector<int> hooked;
  for (std::uint32_t state : {1u, 77u, 123456789u}) hooked.push_back(RollFromState(state));
  for (std::size_t i = 0; i < hooked.size(); ++i) EXPECT_EQ(hooked[i], unhooked[i] + 1000) << i;

  ASSERT_TRUE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand));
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
  auto looked_up = reinterpret_cast<Game::GetRandomBaseLevelFn>(ArkApi::GetAddress(kRoll));
  EXPECT_EQ(looked_up(&dino, 0.5f), 1007);
  EXPECT_EQ(dino.game_roll_count, 3);
}

TEST_F(sim_hooks_test, value_reaches_detour_and_game_unchanged) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  for (float value : {-0.0f, 0.25f, 3.0e38f, std::numeric_limits<float>::denorm_min()}) {
    APrimalDinoCharacter dino({}, 1);
    sim::RollBaseLevel(dino, value);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(seen_value), std::bit_cast<std::uint32_t>(value));
    ASSERT_TRUE(dino.last_roll_value.has_value());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*dino.last_roll_value),
              std::bit_cast<std::uint32_t>(value));
  }
}

TEST_F(sim_hooks_test, a_second_install_of_one_detour_is_refused_and_keeps_the_chain) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  const auto first_original = original_roll;
  const std::vector<std::uint8_t> patched = host_.hooks().PatchRoomBytes(kRoll);

  Game::GetRandomBaseLevelFn second_slot = nullptr;
  EXPECT_FALSE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &second_slot));
  EXPECT_EQ(second_slot, nullptr);
  EXPECT_EQ(original_roll, first_original);
  EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), patched);
  EXPECT_EQ(host_.hooks().DetourChain(kRoll),
            std::vector<void*>{reinterpret_cast<void*>(&PlusThousand)});
  APrimalDinoCharacter dino({}, 5);
  EXPECT_EQ(sim::RollBaseLevel(dino, 0), 1005);
}

TEST_F(sim_hooks_test, removal_is_refused_unless_that_detour_is_installed) {
  const std::vector<std::uint8_t> nops = host_.hooks().PatchRoomBytes(kRoll);
  ASSERT_TRUE(sim::IsNopRoom(nops));
  EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand));
  EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), nops);

  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, &OtherDetour));
  APrimalDinoCharacter dino({}, 5);
  EXPECT_EQ(sim::RollBaseLevel(dino, 0), 1005);

  EXPECT_TRUE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand));
  EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand));
  EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), nops);
}

TEST_F(sim_hooks_test, hook_can_be_installed_again_after_removal) {
  for (int round = 0; round < 3; ++round) {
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
  for (const bool install : {true, false}) {
    try {
      if (install) {
        ArkApi::GetHooks().SetHook(name, &PlusThousand, &slot);
      } else {
        ArkApi::GetHooks().DisableHook(name, &PlusThousand);
      }
      ADD_FAILURE() << "no exception, install=" << install;
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(slot, nullptr);
}

// A hook needs both its detour and the slot for the rest of the chain: either one null is refused,
// naming the one missing, and the game's code stays as it was.
TEST_F(sim_hooks_test, a_null_detour_or_a_null_slot_is_refused) {
  const std::vector<std::uint8_t> nops = host_.hooks().PatchRoomBytes(kRoll);
  const struct {
    void* detour;
    void** slot;
    const char* named;
  } cases[] = {
      {nullptr, reinterpret_cast<void**>(&original_roll), "null detour"},
      {Address(&PlusThousand), nullptr, "null original slot"},
      {nullptr, nullptr, "null detour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    try {
      host_.hooks().InstallHook(kRoll, c.detour, c.slot);
      ADD_FAILURE() << "accepted";
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
    }
    EXPECT_TRUE(host_.hooks().DetourChain(kRoll).empty());
    EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), nops);
  }
}

}  // namespace

TEST(sim_hooks_nop_room_test, accepts_compiler_nop_fills_only) {
  using Bytes = std::vector<std::uint8_t>;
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
      // A displacement after the base register rbp: 8 bits with mod 1, 32 bits with mod 2.
      {{0x0F, 0x1F, 0x45, 0x00, 0x0F, 0x1F, 0x85, 0x00, 0x00, 0x00, 0x00}, true},
      {{0x0F, 0x1F, 0x85, 0x00, 0x00, 0x00, 0x00, 0x90}, true},
      {{0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00}, true},
      {{0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00}, false},  // one byte of the displacement short
      // mod 0 with rm 5: a 32-bit displacement from rip.
      {{0x0F, 0x1F, 0x05, 0x00, 0x00, 0x00, 0x00}, true},
      {{0x0F, 0x1F, 0x04, 0x25, 0x00, 0x00, 0x00, 0x00}, true},  // SIB with no base: disp32
  };
  for (const auto& [bytes, nop] : cases) EXPECT_EQ(sim::IsNopRoom(bytes), nop);
}

namespace {

bool FailingProtect(std::uintptr_t, std::size_t, unsigned, int& error) {
  error = EACCES;
  return false;
}

TEST_F(sim_hooks_test, a_write_that_fails_leaves_the_game_unhooked_and_the_registry_empty) {
  const std::vector<std::uint8_t> before = host_.hooks().PatchRoomBytes(kRoll);
  const int unhooked = RollFromState(77);
  {
    sim::ScopedPageCalls failing({sim::SystemPageCalls().query, &FailingProtect});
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
  EXPECT_EQ(host_.hooks().InstalledDetour(kRoll), reinterpret_cast<void*>(&PlusThousand));
  EXPECT_EQ(RollFromState(77), hooked);
  EXPECT_TRUE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand));
  EXPECT_EQ(RollFromState(77), hooked - 1000);
}

}  // namespace

namespace {

std::string Labels(const std::vector<std::size_t>& order) {
  std::string text;
  for (const std::size_t i : order)
    text += std::string(text.empty() ? "" : " ") + kChained[i].label;
  return text;
}

// Every install order of three detours, each removed in every order: after each step the chain is
// what the steps so far make of it, and the last removal gives the game its own bytes back.
TEST_F(sim_hooks_test, each_install_goes_in_front_and_each_removal_relinks_the_rest) {
  const std::vector<std::uint8_t> nops = host_.hooks().PatchRoomBytes(kRoll);
  std::vector<std::size_t> installs{0, 1, 2};
  do {
    std::vector<std::size_t> removals{0, 1, 2};
    do {
      const std::string context = "install " + Labels(installs) + ", remove " + Labels(removals);
      std::vector<std::size_t> chain;  // the model: the newest hook first
      for (const std::size_t i : installs) {
        ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, kChained[i].detour, kChained[i].slot))
            << context;
        chain.insert(chain.begin(), i);
        ExpectChain(chain, context + ", after installing " + kChained[i].label);
      }
      for (const std::size_t i : removals) {
        ASSERT_TRUE(ArkApi::GetHooks().DisableHook(kRoll, kChained[i].detour)) << context;
        std::erase(chain, i);
        ExpectChain(chain, context + ", after removing " + kChained[i].label);
      }
      EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), nops) << context;
    } while (std::next_permutation(removals.begin(), removals.end()));
  } while (std::next_permutation(installs.begin(), installs.end()));
}

TEST_F(sim_hooks_test, a_detour_not_in_the_chain_is_neither_removed_nor_installed_twice) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusOne, &plus_one_slot));
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &TimesTen, &times_ten_slot));
  Game::GetRandomBaseLevelFn other_slot = nullptr;
  for (const auto detour : {&PlusOne, &TimesTen}) {
    EXPECT_FALSE(ArkApi::GetHooks().SetHook(kRoll, detour, &other_slot));
  }
  EXPECT_EQ(other_slot, nullptr);
  EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, &PlusThousand));
  EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, &OtherDetour));
  ExpectChain({2, 1}, "after the refusals");
}

// The hook at each place of a chain of three is taken out as its plugin's library is about to go:
// the others still compose, its slot (plugin memory) is never written again, installing it once
// more is refused, and its removal only forgets it.
TEST_F(sim_hooks_test, an_unhooked_hook_leaves_the_chain_and_its_removal_only_forgets_it) {
  const std::vector<std::uint8_t> nops = host_.hooks().PatchRoomBytes(kRoll);
  for (std::size_t place = 0; place < 3; ++place) {
    const std::string context = "unhooked at place " + std::to_string(place);
    std::vector<std::size_t> chain{0, 1, 2};
    const std::size_t leaving = chain[place];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      sim::PluginOwnerScope owner(*it == leaving ? "Leaving" : "Staying");
      ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, kChained[*it].detour, kChained[*it].slot));
    }
    ExpectChain(chain, context + ", before");

    // The slot belongs to a library about to be unmapped: the host leaves it alone from now on.
    *kChained[leaving].slot = nullptr;
    host_.hooks().UnhookOwnedBy("Leaving");
    std::erase(chain, leaving);
    ExpectChain(chain, context);
    Game::GetRandomBaseLevelFn other_slot = nullptr;
    if (ArkApi::GetHooks().SetHook(kRoll, kChained[leaving].detour, &other_slot)) {
      ADD_FAILURE() << context << ": the unhooked detour was installed again";
      ArkApi::GetHooks().DisableHook(kRoll, kChained[leaving].detour);
    }

    for (const std::size_t i : std::vector<std::size_t>(chain)) {
      ASSERT_TRUE(ArkApi::GetHooks().DisableHook(kRoll, kChained[i].detour)) << context;
      std::erase(chain, i);
      ExpectChain(chain, context + ", after removing " + kChained[i].label);
    }
    EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), nops) << context;
    EXPECT_TRUE(ArkApi::GetHooks().DisableHook(kRoll, kChained[leaving].detour)) << context;
    EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, kChained[leaving].detour)) << context;
    EXPECT_EQ(*kChained[leaving].slot, nullptr) << context;
  }
}

TEST_F(sim_hooks_test, removing_an_owners_hooks_relinks_the_others) {
  {
    sim::PluginOwnerScope owner("Leaving");
    ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusOne, &plus_one_slot));
  }
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  {
    sim::PluginOwnerScope owner("Leaving");
    ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &TimesTen, &times_ten_slot));
  }
  ExpectChain({2, 0, 1}, "before");
  EXPECT_EQ(host_.hooks().RemoveOwnedBy("Leaving"), (std::vector<std::string>{kRoll, kRoll}));
  ExpectChain({0}, "after");
  EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, &TimesTen));
}

TEST_F(sim_hooks_test, restoring_all_gives_back_the_game_code_and_forgets_every_hook) {
  const std::vector<std::uint8_t> nops = host_.hooks().PatchRoomBytes(kRoll);
  {
    sim::PluginOwnerScope owner("Leaving");
    ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusOne, &plus_one_slot));
  }
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &TimesTen, &times_ten_slot));
  host_.hooks().UnhookOwnedBy("Leaving");
  host_.hooks().RestoreAll();
  ExpectChain({}, "after");
  EXPECT_EQ(host_.hooks().PatchRoomBytes(kRoll), nops);
  EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, &PlusOne));
  EXPECT_FALSE(ArkApi::GetHooks().DisableHook(kRoll, &TimesTen));
}

// Only the entry's jump is code: a removal that only relinks a slot works while code cannot be
// written, and one that must rewrite the entry leaves the chain as it was.
TEST_F(sim_hooks_test, a_failed_write_leaves_the_chain_as_the_code_is) {
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusOne, &plus_one_slot));
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &TimesTen, &times_ten_slot));
  {
    sim::ScopedPageCalls failing({sim::SystemPageCalls().query, &FailingProtect});
    EXPECT_THROW(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll),
                 std::system_error);
    EXPECT_EQ(host_.hooks().DetourChain(kRoll),
              (std::vector<void*>{Address(&TimesTen), Address(&PlusOne)}));
    EXPECT_THROW(ArkApi::GetHooks().DisableHook(kRoll, &TimesTen), std::system_error);
    ExpectChain({2, 1}, "after the failed writes");
    EXPECT_TRUE(ArkApi::GetHooks().DisableHook(kRoll, &PlusOne));
    ExpectChain({2}, "after relinking a slot only");
  }
  ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, &PlusThousand, &original_roll));
  ExpectChain({0, 2}, "once code can be written again");
}

std::vector<std::string> TraceLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each way a chain is linked is traced once, naming the hooks by their plugins.
TEST_F(sim_hooks_test, chain_changes_are_traced_after_the_operation_line) {
  std::ostringstream trace;
  host_.SetTraceStream(&trace);
  const auto install = [](const char* owner, std::size_t i) {
    sim::PluginOwnerScope scope(owner);
    ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, kChained[i].detour, kChained[i].slot));
  };
  const std::string install_line = "host: InstallHook " + kRoll;
  const std::string remove_line = "host: RemoveHook " + kRoll;
  const struct {
    std::function<void()> step;
    std::vector<std::string> lines;
  } steps[] = {
      {[&] { install("A", 0); }, {install_line}},
      {[&] { install("B", 1); }, {install_line, install_line + ": in front of A's hook"}},
      {[&] { install("", 2); }, {install_line, install_line + ": in front of B's hook"}},
      {[] { ArkApi::GetHooks().DisableHook(kRoll, &PlusOne); },
       {remove_line, remove_line + ": a hook now calls A's hook"}},
      {[&] { install("B", 1); }, {install_line, install_line + ": in front of a hook"}},
      {[this] { host_.hooks().RemoveOwnedBy("A"); },
       {"host: unhooked A's hook from " + kRoll + ": a hook now calls the game's own function"}},
      {[this] { host_.hooks().UnhookOwnedBy("B"); },
       {"host: unhooked B's hook from " + kRoll + ": the entry now jumps to a hook"}},
      {[] { ArkApi::GetHooks().DisableHook(kRoll, &PlusOne); }, {remove_line}},
      {[] { ArkApi::GetHooks().DisableHook(kRoll, &TimesTen); }, {remove_line}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    steps[i].step();
    EXPECT_EQ(TraceLines(trace.str()), steps[i].lines) << "step " << i;
    trace.str("");
  }
  host_.SetTraceStream(nullptr);
}

}  // namespace

namespace {

// What the slot being installed held each time WriteCode changed a page's protection.
Game::GetRandomBaseLevelFn* watched_slot = nullptr;
std::vector<void*> slot_when_protecting;

bool WatchingProtect(std::uintptr_t start, std::size_t size, unsigned protection, int& error) {
  slot_when_protecting.push_back(Address(*watched_slot));
  return sim::SystemPageCalls().protect(start, size, protection, error);
}

// A game thread may call through the entry the moment the jump is in: the new detour's slot
// already leads on, to the body or to the hook that was first.
TEST_F(sim_hooks_test, the_slot_is_filled_before_the_jump_is_written) {
  const struct {
    std::size_t installed;
    void* leads_to;
  } cases[] = {{1, Body()}, {2, Address(&PlusOne)}, {0, Address(&TimesTen)}};
  for (const auto& c : cases) {
    watched_slot = kChained[c.installed].slot;
    slot_when_protecting.clear();
    {
      sim::ScopedPageCalls watching({sim::SystemPageCalls().query, &WatchingProtect});
      ASSERT_TRUE(ArkApi::GetHooks().SetHook(kRoll, kChained[c.installed].detour,
                                             kChained[c.installed].slot));
    }
    ASSERT_FALSE(slot_when_protecting.empty()) << kChained[c.installed].label;
    EXPECT_EQ(slot_when_protecting.front(), c.leads_to) << kChained[c.installed].label;
  }
  ExpectChain({0, 2, 1}, "after the installs");
}

}  // namespace
