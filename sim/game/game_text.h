// FStrings on the game's allocator, for the stand-in game and its console.
#pragma once

#include <string>
#include <string_view>

#include "base/utf.h"
#include "host/game_types.h"

namespace sim {

// An FString holding `text` from FMemory: count = length + 1, capacity = count. Empty text gives
// the empty FString (no storage).
FString MakeFString(std::string_view utf8);

// Gives the storage of `text` back to FMemory and leaves it empty.
void FreeFString(FString& text);

// Owns an FString built with MakeFString for one scope, so FMemory stays balanced on every path.
class ScopedFString {
 public:
  explicit ScopedFString(std::string_view utf8) : text_(MakeFString(utf8)) {}
  ~ScopedFString() { FreeFString(text_); }
  ScopedFString(const ScopedFString&) = delete;
  ScopedFString& operator=(const ScopedFString&) = delete;

  FString* get() { return &text_; }

 private:
  FString text_;
};

}  // namespace sim
