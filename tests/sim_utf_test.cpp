// UTF-16 to UTF-8 and back: characters of every length, surrogate pairs and lone surrogates.
#include "sim/text/utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Each byte as two hex digits, for readable failures.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
    text += ' ';
  }
  return text;
}

TEST(sim_utf_test, utf16_converts_to_utf8_and_a_lone_surrogate_to_the_replacement) {
  const struct {
    const char* what;
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {"ASCII", u"level 30", "level 30"},
      {"two and three bytes", u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
      {"the first pair", u"\xd800\xdc00", "\xf0\x90\x80\x80"},
      {"a pair", u"a\U0001F600b",
       "a\xf0\x9f\x98\x80"
       "b"},
      {"the last pair", u"\xdbff\xdfff", "\xf4\x8f\xbf\xbf"},
      {"a high surrogate at the end", u"a\xd800", "a\xef\xbf\xbd"},
      {"a high surrogate at the start, before a letter",
       u"\xd83d"
       "b",
       "\xef\xbf\xbd"
       "b"},
      // The unit after the high surrogate decides, not the one before it.
      {"a high surrogate before U+E000", u"x\xd800\ue000", "x\xef\xbf\xbd\xee\x80\x80"},
      {"a lone low surrogate", u"\xdc00x", "\xef\xbf\xbdx"},
      {"two high surrogates, then a low one", u"\xd800\xd801\xdc37",
       "\xef\xbf\xbd\xf0\x90\x90\xb7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(sim::Utf16ToUtf8(c.utf16)), Hex(c.utf8)) << c.what;
  }
}

TEST(sim_utf_test, characters_beyond_the_basic_plane_go_both_ways) {
  for (const char32_t code : {U'\U00010000', U'\U0001F600', U'\U00024B62', U'\U0010FFFF'}) {
    std::string utf8;
    const auto value = static_cast<std::uint32_t>(code);
    utf8 += static_cast<char>(0xF0 | (value >> 18));
    utf8 += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    utf8 += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (value & 0x3F));
    const std::u16string utf16 = sim::Utf8ToUtf16(utf8);
    ASSERT_EQ(utf16.size(), 2u) << Hex(utf8);
    EXPECT_EQ(utf16[0], 0xD800 + ((value - 0x10000) >> 10)) << Hex(utf8);
    EXPECT_EQ(utf16[1], 0xDC00 + ((value - 0x10000) & 0x3FF)) << Hex(utf8);
    EXPECT_EQ(Hex(sim::Utf16ToUtf8(utf16)), Hex(utf8));
  }
}

TEST(sim_utf_test, the_first_invalid_utf8_byte_is_found_where_its_sequence_starts) {
  constexpr std::size_t kNone = std::string_view::npos;
  const struct {
    const char* what;
    std::string_view text;
    std::size_t first_invalid;
  } cases[] = {
      {"empty", "", kNone},
      {"ASCII", "levels.json", kNone},
      {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", kNone},
      {"the lowest of each length", "\xc2\x80\xe0\xa0\x80\xf0\x90\x80\x80", kNone},
      {"the highest of each length", "\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", kNone},
      {"around the surrogates", "\xed\x9f\xbf\xee\x80\x80", kNone},
      {"a lone continuation byte", "ab\x80", 2},
      {"a two-byte overlong", "a\xc1\xbf", 1},
      {"a three-byte overlong", "ab\xe0\x9f\xbf", 2},
      {"a four-byte overlong", "\xc3\xa9\xf0\x8f\xbf\xbf", 2},
      {"the first surrogate", "x\xed\xa0\x80", 1},
      {"the last surrogate", "x\xed\xbf\xbf", 1},
      {"U+110000", "\xe2\x82\xac\xf4\x90\x80\x80", 3},
      {"a lead byte beyond F4", "\xf5\x80\x80\x80", 0},
      {"a lead byte of five", "\xf8\x88\x80\x80\x80", 0},
      {"a byte of a legacy code page", "caf\xe9 ", 3},
      {"a continuation byte missing", "\xe2\x82x", 0},
      {"a four-byte character cut off at the end", "ok\xf0\x9f\x98", 2},
      {"a two-byte character cut off at the end", "ok\xc3", 2},
      {"the first of two faults", "\xc3\xa9\xff\xfe", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sim::FirstInvalidUtf8(c.text), c.first_invalid) << c.what;
    EXPECT_EQ(sim::IsValidUtf8(c.text), c.first_invalid == kNone) << c.what;
  }
}

}  // namespace
