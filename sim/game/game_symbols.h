// The stand-in game's symbols as a host finds them in the server process: its functions, the
// member plugins read and the function they hook.
#pragma once

namespace sim {

class Host;

// Publishes the game to `host`: "FMemory.Malloc", "FMemory.Free",
// "AShooterPlayerController.ClientServerChatDirectMessage" and
// "APrimalDinoCharacter.GetRandomBaseLevel" (also hookable) as functions, and
// "APrimalDinoCharacter.DinoBaseLevelWeightEntries" as a member.
void PublishGame(Host& host);

}  // namespace sim
