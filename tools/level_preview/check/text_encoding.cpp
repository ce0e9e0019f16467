// Byte-order marks and zero-byte patterns, as check explains a file's encoding.
#include "tools/level_preview/check/text_encoding.h"

namespace level_preview {

EncodingGuess GuessWideEncoding(std::string_view start) {
  // UTF-32's little-endian mark begins with UTF-16's, so it is looked for first.
  if (start.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
    return {WideEncoding::kUtf32LittleEndian, true};
  if (start.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
    return {WideEncoding::kUtf32BigEndian, true};
  if (start.starts_with("\xFF\xFE")) return {WideEncoding::kUtf16LittleEndian, true};
  if (start.starts_with("\xFE\xFF")) return {WideEncoding::kUtf16BigEndian, true};
  if (start.size() < 2) return {};
  const auto zero = [&](std::size_t at) { return at < start.size() && start[at] == '\0'; };
  const bool four = start.size() >= 4;
  // An ASCII character in UTF-32: three zero bytes and the character, in either order.
  if (four && zero(0) && zero(1) && zero(2) && !zero(3)) return {WideEncoding::kUtf32BigEndian};
  if (four && !zero(0) && zero(1) && zero(2) && zero(3)) return {WideEncoding::kUtf32LittleEndian};
  // ASCII in UTF-16: every other byte zero.
  if (zero(0) && !zero(1) && (!four || (zero(2) && !zero(3))))
    return {WideEncoding::kUtf16BigEndian};
  if (!zero(0) && zero(1) && (!four || (!zero(2) && zero(3))))
    return {WideEncoding::kUtf16LittleEndian};
  return {};
}

std::string EncodingName(WideEncoding encoding) {
  switch (encoding) {
    case WideEncoding::kNone:
      return "";
    case WideEncoding::kUtf16LittleEndian:
      return "UTF-16 (little-endian)";
    case WideEncoding::kUtf16BigEndian:
      return "UTF-16 (big-endian)";
    case WideEncoding::kUtf32LittleEndian:
      return "UTF-32 (little-endian)";
    case WideEncoding::kUtf32BigEndian:
      return "UTF-32 (big-endian)";
  }
  return "";
}

}  // namespace level_preview
