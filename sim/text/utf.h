// UTF-8 <-> UTF-16 and reading the game's FString: text handling shared by the host, the game and
// the console.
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

}  // namespace sim
