// How check tells a file saved as UTF-16 or UTF-32 from its first bytes.
#include "tools/level_preview/check/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace level_preview {
namespace {

TEST(level_preview_text_encoding_test, wide_encodings_by_mark_or_zero_bytes) {
  using W = WideEncoding;
  const struct {
    std::string bytes;
    W encoding;
    bool mark;
  } cases[] = {
      {std::string("\xFF\xFE\0\0{\0\0\0", 8), W::kUtf32LittleEndian, true},
      {std::string("\0\0\xFE\xFF\0\0\0{", 8), W::kUtf32BigEndian, true},
      {std::string("\xFF\xFE{\0", 4), W::kUtf16LittleEndian, true},
      {std::string("\xFE\xFF\0{", 4), W::kUtf16BigEndian, true},
      {std::string("{\0\0\0", 4), W::kUtf32LittleEndian, false},
      {std::string("\0\0\0{", 4), W::kUtf32BigEndian, false},
      {std::string("{\0\n\0", 4), W::kUtf16LittleEndian, false},
      {std::string("\0{\0\n", 4), W::kUtf16BigEndian, false},
      // A file of one character.
      {std::string("{\0", 2), W::kUtf16LittleEndian, false},
      {std::string("\0{", 2), W::kUtf16BigEndian, false},
      {"{", W::kNone, false},
      {"", W::kNone, false},
      // UTF-8 and zero bytes that fit no pattern.
      {"{\"Chance\": 0.5}", W::kNone, false},
      {"ab", W::kNone, false},
      {std::string("x\0\0y", 4), W::kNone, false},
      // One zero byte where UTF-16 would have two.
      {std::string("x\0yz", 4), W::kNone, false},
      {std::string("\0xyz", 4), W::kNone, false},
      {std::string("\0\0\0\0", 4), W::kNone, false},
      {std::string("\xEF\xBB\xBF{", 4), W::kNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const EncodingGuess guess = GuessWideEncoding(c.bytes);
    EXPECT_EQ(guess.encoding, c.encoding);
    EXPECT_EQ(guess.byte_order_mark, c.mark);
  }
}

}  // namespace
}  // namespace level_preview
