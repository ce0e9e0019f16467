// Byte-order marks, zero-byte patterns and a UTF-8 scan, as check explains a file's encoding.
#include "tools/level_preview/text_encoding.h"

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

std::size_t FirstNonUtf8Byte(std::string_view text) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // The sequence's length and the range its second byte must lie in (Unicode's table of
    // well-formed sequences); the later bytes are 80..BF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return at;
    }
    if (at + length > text.size()) return at;
    if (byte(at + 1) < low || byte(at + 1) > high) return at;
    for (std::size_t i = 2; i < length; ++i) {
      if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return at;
    }
    at += length;
  }
  return std::string_view::npos;
}

}  // namespace level_preview
