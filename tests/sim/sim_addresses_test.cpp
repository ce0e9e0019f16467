// Name lookups: every game function and member the plugin uses resolves, unknown names throw.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "host/ark_api.h"
#include "sim/game/controller.h"
#include "sim/game/creature.h"
#include "sim/game/fmemory.h"
#include "sim/host/addresses.h"
#include "support/test_host.h"

namespace {

// Every test runs against a fresh host with the game published.
class sim_addresses_test : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this host is constructed before the
  // test body runs and destroyed after it.
  qm_test::TestHost host_;
};

// The resolved addresses are checked by calling through them and watching the effects, so a name
// bound to the wrong function shows up in the counts, the chat line or the roll. Each cast has to
// match the real signature, since the compiler can't check it.
TEST_F(sim_addresses_test, functions_resolve_to_the_game_functions) {
  auto malloc_fn = reinterpret_cast<Game::MallocFn>(ArkApi::GetAddress("FMemory.Malloc"));
  auto free_fn = reinterpret_cast<Game::FreeFn>(ArkApi::GetAddress("FMemory.Free"));
  // The counts are compared with this snapshot rather than with zero, so allocations already live
  // don't disturb the result.
  const auto before = sim::GetFMemoryCounts();
  void* storage = malloc_fn(10, 0);
  EXPECT_EQ(sim::GetFMemoryCounts().live_allocations, before.live_allocations + 1);
  free_fn(storage);
  EXPECT_EQ(sim::GetFMemoryCounts().live_allocations, before.live_allocations);

  auto chat = reinterpret_cast<Game::ClientServerChatDirectMessageFn>(
      ArkApi::GetAddress("AShooterPlayerController.ClientServerChatDirectMessage"));
  AShooterPlayerController player;
  char16_t units[] = u"hi";
  // The length of 3 counts the terminating zero after the two letters, while the text recorded
  // below is just "hi".
  FString text{units, 3, 3};
  chat(&player, &text, {0.5f, 0, 1, 1}, true);
  ASSERT_EQ(player.chat_lines.size(), 1u);
  EXPECT_EQ(player.chat_lines[0].text, "hi");
  EXPECT_EQ(player.chat_lines[0].color.R, 0.5f);
  EXPECT_TRUE(player.chat_lines[0].flag);

  auto roll = reinterpret_cast<Game::GetRandomBaseLevelFn>(
      ArkApi::GetAddress("APrimalDinoCharacter.GetRandomBaseLevel"));
  APrimalDinoCharacter dino({}, 42);
  EXPECT_EQ(roll(&dino, 0), 42);
}

TEST_F(sim_addresses_test, member_address_is_the_creatures_entry_list) {
  const FDinoBaseLevelWeightEntry entries[] = {{1, 2, 3}, {4, 5, 6}};
  APrimalDinoCharacter dino(entries);
  const std::uint64_t address =
      ArkApi::GetAddress(&dino, "APrimalDinoCharacter.DinoBaseLevelWeightEntries");
  EXPECT_EQ(address, reinterpret_cast<std::uintptr_t>(&dino.DinoBaseLevelWeightEntries));
  // The list must not sit at the start of the object, so a lookup that forgot to add the member's
  // offset would be caught here.
  EXPECT_NE(address, reinterpret_cast<std::uintptr_t>(&dino));
  const auto* list = reinterpret_cast<const TArray<FDinoBaseLevelWeightEntry>*>(address);
  // Stops the test on a wrong count, before element 1 is read.
  ASSERT_EQ(list->ArrayNum, 2);
  EXPECT_EQ(list->Data[1].BaseLevelMaxRange, 6.0f);
}

TEST_F(sim_addresses_test, unknown_names_throw_naming_them) {
  APrimalDinoCharacter dino;
  // Near misses: wrong case and a trailing space must fail too, so names are matched exactly.
  const std::string names[] = {
      "",
      "FMemory.Realloc",
      "fmemory.malloc",
      "FMemory.Malloc ",
      "APrimalDinoCharacter.DinoBaseLevelWeightEntries",  // a member, not a function
  };
  for (const std::string& name : names) {
    try {
      ArkApi::GetAddress(name);
      ADD_FAILURE() << "no exception for '" << name << "'";
    } catch (const std::logic_error& error) {
      // The quotes are part of the search, so the trailing space must survive in the message and
      // the empty name must appear as ''.
      EXPECT_NE(std::string(error.what()).find("'" + name + "'"), std::string::npos)
          << error.what();
    }
  }
  // The reverse mix-up is covered as well: a function's name is refused when asked for as a
  // member.
  const std::string members[] = {"", "APrimalDinoCharacter.GetRandomBaseLevel",
                                 "APrimalDinoCharacter.dinobaselevelweightentries"};
  for (const std::string& name : members) {
    try {
      ArkApi::GetAddress(&dino, name);
      ADD_FAILURE() << "no exception for '" << name << "'";
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find("'" + name + "'"), std::string::npos)
          << error.what();
    }
  }
}

TEST_F(sim_addresses_test, member_of_a_null_object_throws) {
  // A name that does resolve on a real object, so only the null pointer can cause the throw.
  const std::string name = "APrimalDinoCharacter.DinoBaseLevelWeightEntries";
  try {
    ArkApi::GetAddress(nullptr, name);
    ADD_FAILURE() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_NE(std::string(error.what()).find("'" + name + "' of a null object"), std::string::npos)
        << error.what();
  }
}

// Members whose names share a length or a prefix resolve each to its own offset; a republished
// member takes its new offset.
TEST_F(sim_addresses_test, members_resolve_by_their_whole_name) {
  sim::AddressTable table;
  table.AddMember("A.Left", 8);
  table.AddMember("A.Lift", 16);
  table.AddMember("A.Lifted", 24);
  // Registers the name a second time: the lookup must give base + 32, no longer base + 8.
  table.AddMember("A.Left", 32);
  // Only the address of this buffer matters; the largest offset, 32, stays inside its 64 bytes.
  const char object[64] = {};
  const auto base = reinterpret_cast<std::uintptr_t>(object);
  EXPECT_EQ(table.Member(object, "A.Left"), base + 32);
  EXPECT_EQ(table.Member(object, "A.Lift"), base + 16);
  EXPECT_EQ(table.Member(object, "A.Lifted"), base + 24);
  // One letter short, one too long, one letter different at the same length, wrong case, and
  // empty.
  for (const std::string name : {"A.Lef", "A.Lefts", "A.Loft", "a.Left", ""}) {
    EXPECT_THROW(table.Member(object, name), std::logic_error) << name;
  }
}

}  // namespace
