// What the game publishes to the host.
#include "sim/game/game_symbols.h"

#include "sim/game/controller.h"
#include "sim/game/creature.h"
#include "sim/game/fmemory.h"
#include "sim/host/host.h"

namespace sim {

// Registers the game's functions and one member offset in the host's address table, under the
// names plugins look up, and makes the roll hookable.
void PublishGame(Host& host) {
  AddressTable& addresses = host.addresses();
  addresses.AddFunction("FMemory.Malloc", reinterpret_cast<void*>(&FMemoryMalloc));
  addresses.AddFunction("FMemory.Free", reinterpret_cast<void*>(&FMemoryFree));
  addresses.AddFunction("AShooterPlayerController.ClientServerChatDirectMessage",
                        reinterpret_cast<void*>(&ClientServerChatDirectMessage));
  // One pointer goes to both tables below, so the address looked up is the entry a hook patches.
  auto* roll = reinterpret_cast<void*>(GetRandomBaseLevelFunction());
  addresses.AddFunction(kGetRandomBaseLevelName, roll);
  addresses.AddMember(kWeightEntriesName, WeightEntriesOffset());
  host.hooks().AddHookable(kGetRandomBaseLevelName, roll);
}

}  // namespace sim
