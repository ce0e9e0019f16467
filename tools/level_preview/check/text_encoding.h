// What the bytes of a file say about how it was saved, for telling the person who wrote a
// levels.json the plugin cannot read why not: UTF-16 or UTF-32 by their byte-order marks or zero
// bytes.
#pragma once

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

}  // namespace level_preview
