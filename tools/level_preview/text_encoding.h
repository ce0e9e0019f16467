// What the bytes of a file say about how it was saved, for telling the person who wrote a
// levels.json the plugin cannot read why not: UTF-16 or UTF-32 by their byte-order marks or zero
// bytes, and the first byte that is not UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace level_preview {

enum class WideEncoding {
  kNone,
  kUtf16LittleEndian,
  kUtf16BigEndian,
  kUtf32LittleEndian,
  kUtf32BigEndian
};

struct EncodingGuess {
  WideEncoding encoding = WideEncoding::kNone;
  bool byte_order_mark = false;
};

// The encoding the first bytes of a file are in when it is UTF-16 or UTF-32: by a byte-order mark,
// or else by where the zero bytes lie around the first characters, which in a JSON file are
// ASCII ('{', a space, a line end): "{\0\"\0" is UTF-16 little-endian, "\0\0\0{" UTF-32
// big-endian. kNone for anything else, UTF-8 included.
EncodingGuess GuessWideEncoding(std::string_view start);

// "UTF-16 (little-endian)" and so on; empty for kNone.
std::string EncodingName(WideEncoding encoding);

// The offset of the first byte of `text` that is not part of well-formed UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF); npos when there is none. A character cut off by
// the end of `text` counts as not UTF-8.
std::size_t FirstNonUtf8Byte(std::string_view text);

}  // namespace level_preview
