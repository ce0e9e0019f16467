// FStrings on the game's allocator.
#include "sim/game/game_text.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "sim/game/fmemory.h"

namespace sim {

// Builds terminated UTF-16 strings in the current host's ledger and gives them back, one
// FreeFString per MakeFString.
FString MakeFString(std::string_view utf8) {
  FString text;
  if (utf8.empty()) return text;
  const std::u16string units = base::Utf8ToUtf16(utf8);
  // Equality is refused too, since the terminator must still fit the int32 count.
  if (units.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("MakeFString: text too long for an FString");
  }
  // For "abc" this is 4, so 8 bytes are requested.
  const std::size_t count = units.size() + 1;
  auto* data = static_cast<char16_t*>(FMemoryMalloc(count * sizeof(char16_t), 0));
  units.copy(data, units.size());
  data[units.size()] = u'\0';
  text.Data = data;
  text.ArrayNum = static_cast<std::int32_t>(count);
  text.ArrayMax = text.ArrayNum;
  return text;
}

void FreeFString(FString& text) {
  FMemoryFree(text.Data);
  // Leaves no pointer to the released storage.
  text = FString{};
}

}  // namespace sim
