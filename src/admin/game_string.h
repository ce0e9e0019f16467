// Narrow text to the game's FString and back to the game's allocator.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/game_types.h"

namespace Quillomarvence {

// Capacity given to an FString of `count` elements: 4 up to a count of 4, otherwise
// count + 3 * count / 8 + 16, or INT32_MAX when that does not fit in an int32.
std::int32_t GameStringCapacity(std::int32_t count);

// An FString holding `text` plus a terminating zero, in storage from "FMemory.Malloc"; bytes of
// 0x80 and above become '?'. An empty text gives an empty FString with no storage.
// Throws std::length_error for a text whose count does not fit in an int32.
FString MakeGameString(std::string_view text);

// Gives the storage of `text` back to "FMemory.Free" and leaves it empty.
void ReleaseGameString(FString& text);

// Owns an FString built by MakeGameString and releases it when it goes out of scope.
class ScopedGameString {
 public:
  explicit ScopedGameString(std::string_view text) : text_(MakeGameString(text)) {}
  // Never throws: a release that fails (the host cannot resolve the allocator) leaves the storage.
  ~ScopedGameString();
  ScopedGameString(const ScopedGameString&) = delete;
  ScopedGameString& operator=(const ScopedGameString&) = delete;

  FString& get() { return text_; }

 private:
  FString text_;
};

}  // namespace Quillomarvence
