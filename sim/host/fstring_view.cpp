/*
 * Turns a game string into a view without copying, so the view is valid only while the string's
 * storage stays unchanged.
 */
#include "sim/host/fstring_view.h"

#include <cstddef>
#include <string_view>

namespace sim {

std::u16string_view FStringView(const FString& text) {
  if (text.Data == nullptr || text.ArrayNum <= 0) return {};
  const std::u16string_view all(text.Data, static_cast<std::size_t>(text.ArrayNum));
  const std::size_t zero = all.find(u'\0');
  return all.substr(0, zero == std::u16string_view::npos ? all.size() : zero);
}

}  // namespace sim
