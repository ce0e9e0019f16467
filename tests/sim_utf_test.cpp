// UTF-16 to UTF-8 and back: characters of every length, surrogate pairs and lone surrogates.
#include "base/utf.h"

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
    // Plain char may be signed: a byte such as 0xE9 would then be negative, and the shift below
    // would give a negative index.
    const auto byte = static_cast<unsigned char>(c);
    // The high half comes first, so 0xC3 gives "c3 ". The space after the last byte does no harm,
    // as both sides of a comparison go through here.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
    text += ' ';
  }
  return text;
}

TEST(sim_utf_test, utf16_converts_to_utf8_and_a_lone_surrogate_to_the_replacement) {
  // Some literals are split before a "b" because a \x escape takes every hex digit that follows,
  // and b is one. In the last case only the first high surrogate is replaced; the second pairs
  // with the low one: 0x10000 + 1 * 0x400 + 0x37 = U+10437.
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
    EXPECT_EQ(Hex(base::Utf16ToUtf8(c.utf16)), Hex(c.utf8)) << c.what;
  }
}

// Known pairs, written out (the Unicode standard's own examples and each length's limits), read
// both ways: UTF-8 to UTF-16 and UTF-16 to UTF-8.
TEST(sim_utf_test, known_characters_convert_both_ways) {
  // The rows sit on both sides of each change of length: 7F and 80, 7FF and 800, FFFF and 10000.
  // D7FF and E000 are the neighbours of the surrogates, and 10FFFF is the last code point.
  const struct {
    char32_t code;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {U'\U00000041', "\x41", {0x0041}},
      {U'\U0000007F', "\x7f", {0x007F}},
      {U'\U00000080', "\xc2\x80", {0x0080}},
      {U'\U000000E9', "\xc3\xa9", {0x00E9}},
      {U'\U000007FF', "\xdf\xbf", {0x07FF}},
      {U'\U00000800', "\xe0\xa0\x80", {0x0800}},
      {U'\U000020AC', "\xe2\x82\xac", {0x20AC}},
      {U'\U0000D7FF', "\xed\x9f\xbf", {0xD7FF}},
      {U'\U0000E000', "\xee\x80\x80", {0xE000}},
      {U'\U0000FFFD', "\xef\xbf\xbd", {0xFFFD}},
      {U'\U0000FFFF', "\xef\xbf\xbf", {0xFFFF}},
      {U'\U00010000', "\xf0\x90\x80\x80", {0xD800, 0xDC00}},
      {U'\U00010437', "\xf0\x90\x90\xb7", {0xD801, 0xDC37}},
      {U'\U0001F600', "\xf0\x9f\x98\x80", {0xD83D, 0xDE00}},
      {U'\U00024B62', "\xf0\xa4\xad\xa2", {0xD852, 0xDF62}},
      {U'\U0010FFFF', "\xf4\x8f\xbf\xbf", {0xDBFF, 0xDFFF}},
  };
  for (const auto& c : cases) {
    // The code only labels a failure and is not compared with the texts. The cast makes it print
    // as a number.
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.code));
    EXPECT_EQ(base::Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Hex(base::Utf16ToUtf8(c.utf16)), Hex(c.utf8));
  }
}

// The offset is that of the sequence's first byte, not of the byte that gave it away: for E2 82
// followed by "x" it is 0, although the "x" stands at 2.
TEST(sim_utf_test, the_first_invalid_utf8_byte_is_found_where_its_sequence_starts) {
  constexpr std::size_t kNone = std::string_view::npos;
  // The second byte decides many of these cases: after E0 it must be at least A0, after F0 at
  // least 90, after ED at most 9F and after F4 at most 8F. The rows try the last value allowed and
  // the first one refused, such as ED 9F and ED A0.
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
    EXPECT_EQ(base::FirstInvalidUtf8(c.text), c.first_invalid) << c.what;
    // The yes-or-no check has to agree with the search on every row, the empty text included,
    // which is valid.
    EXPECT_EQ(base::IsValidUtf8(c.text), c.first_invalid == kNone) << c.what;
  }
}

}  // namespace
