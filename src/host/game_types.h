// The game's types and functions as far as a plugin reads or calls them.
#pragma once

#include <cstddef>
#include <cstdint>

// The game's classes. A plugin only holds pointers to them and reaches their members by name
// through the host, so their layout stays the game's own.
struct APrimalDinoCharacter;
struct APlayerController;
struct AShooterPlayerController;

// The game's text: 16-bit characters from the game's allocator. `ArrayNum` counts the
// terminating zero; an empty string has no storage, count 0 and capacity 0.
struct FString {
  char16_t* Data = nullptr;
  std::int32_t ArrayNum = 0;
  std::int32_t ArrayMax = 0;
};

// The game's dynamic array header: first element, element count, capacity.
template <typename T>
struct TArray {
  T* Data;
  std::int32_t ArrayNum;
  std::int32_t ArrayMax;
};

// A colour in linear space, as the game's chat takes it.
struct FLinearColor {
  float R;
  float G;
  float B;
  float A;
};

// One of a creature's level-weight entries: its weight and the bounds of the levels it rolls.
struct FDinoBaseLevelWeightEntry {
  float EntryWeight;
  float BaseLevelMinRange;
  float BaseLevelMaxRange;
};
static_assert(sizeof(FDinoBaseLevelWeightEntry) == 12);
static_assert(offsetof(FDinoBaseLevelWeightEntry, BaseLevelMaxRange) == 8);

// Shapes of the game functions a plugin calls or hooks, reached by name through the host.
namespace Game {
// "APrimalDinoCharacter.GetRandomBaseLevel": the creature and one value passed through.
using GetRandomBaseLevelFn = int (*)(APrimalDinoCharacter* dino, float value);
// "AShooterPlayerController.ClientServerChatDirectMessage": text, colour, and a flag.
using ClientServerChatDirectMessageFn = void (*)(AShooterPlayerController* controller,
                                                 FString* text, FLinearColor color, bool flag);
// "FMemory.Malloc" and "FMemory.Free": the game's allocator.
using MallocFn = void* (*)(std::size_t size, std::uint32_t alignment);
using FreeFn = void (*)(void* storage);
}  // namespace Game
