// FString construction with the game's allocator.
#include "admin/game_string.h"

#include <limits>
#include <stdexcept>

#include "host/ark_api.h"

namespace Quillomarvence {

std::int32_t GameStringCapacity(std::int32_t count) {
  if (count <= 4) return 4;
  const std::int64_t wide = count;
  // Slack of three eighths plus 16, so 6 units get 6 + 2 + 16 = 24. The sum is done in 64 bits
  // because 3 * count can overflow 32, and the result is capped at the int32 maximum.
  const std::int64_t capacity = wide + (3 * wide) / 8 + 16;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(capacity > kMax ? kMax : capacity);
}

FString MakeGameString(std::string_view text) {
  FString result;
  if (text.empty()) return result;
  // The comparison is >= because the terminating zero needs one more unit, and the count with it
  // must still fit an int32.
  if (text.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("text too long for the game's string");
  }
  const auto count = static_cast<std::int32_t>(text.size() + 1);
  const std::int32_t capacity = GameStringCapacity(count);
  const auto malloc = reinterpret_cast<Game::MallocFn>(ArkApi::GetAddress("FMemory.Malloc"));
  auto* data =
      static_cast<char16_t*>(malloc(static_cast<std::size_t>(capacity) * sizeof(char16_t), 0));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    data[i] = byte < 0x80 ? static_cast<char16_t>(byte) : u'?';
  }
  data[text.size()] = u'\0';
  result.Data = data;
  // ArrayNum includes the terminating zero: "abc" gives 4.
  result.ArrayNum = count;
  result.ArrayMax = capacity;
  return result;
}

void ReleaseGameString(FString& text) {
  if (text.Data != nullptr) {
    const auto free = reinterpret_cast<Game::FreeFn>(ArkApi::GetAddress("FMemory.Free"));
    free(text.Data);
  }
  // Clearing the header drops the freed pointer, so a second release does nothing.
  text = FString{};
}

ScopedGameString::~ScopedGameString() {
  try {
    ReleaseGameString(text_);
  } catch (...) {
    // A destructor must not throw; the storage stays with the game's allocator.
  }
}

}  // namespace Quillomarvence
