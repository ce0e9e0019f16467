// The game's text type seen from the stand-in: UTF-8 <-> UTF-16 and FStrings on the game's allocator.
#pragma once

#include <string>
#include <string_view>

#include "host/game_types.h"

namespace sim {

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. Each byte that does not start a valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The characters of `text` before its terminating zero: at most ArrayNum - 1 units, fewer when a
// zero comes earlier, none for an empty or malformed header (negative count, null storage).
std::u16string_view FStringView(const FString& text);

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
