// The characters an FString holds, read as the game lays it out.
#pragma once

#include <string_view>

#include "host/game_types.h"

namespace sim {

// The characters of `text` before its terminating zero: at most ArrayNum - 1 units, fewer when a
// zero comes earlier, none for an empty or malformed header (negative count, null storage).
std::u16string_view FStringView(const FString& text);

}  // namespace sim
