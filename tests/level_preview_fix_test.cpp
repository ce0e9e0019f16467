// check --fix's repairs as a function: the UTF-16 and UTF-32 a file may be saved in, taken as the
// same text only where they are well-formed, and the unified diff of --diff.
#include "tools/level_preview/check/fix.h"
#include "tools/level_preview/check/unified_diff.h"

#include <gtest/gtest.h>

#include <string>

namespace level_preview {
namespace {

// `units` as the bytes of UTF-16, little-endian, without a byte-order mark.
std::string Utf16Le(const std::u16string& units) {
  std::string bytes;
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// `units` as the bytes of UTF-32, big-endian, without a byte-order mark.
std::string Utf32Be(const std::u32string& units) {
  std::string bytes;
  for (const char32_t unit : units) {
    for (const int shift : {24, 16, 8, 0}) bytes += static_cast<char>((unit >> shift) & 0xFF);
  }
  return bytes;
}

// Characters up to U+10FFFF, the last there is, are the same text in UTF-8; a pair of UTF-16
// surrogates is one character in UTF-16 only.
TEST(level_preview_fix_test, wide_text_is_taken_over_only_where_it_is_well_formed) {
  const std::u16string kValues = u", \"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150}";
  const std::string kValuesUtf8 = ", \"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150}";
  const struct {
    std::string label;
    std::string bytes;
    std::string repaired;  // empty: not well-formed, nothing repaired
    std::string not_repaired = {};
  } cases[] = {
      {"U+10FFFF in UTF-16", Utf16Le(u"{\"Note\": \"\xDBFF\xDFFF\"" + kValues),
       "{\"Note\": \"\xF4\x8F\xBF\xBF\"" + kValuesUtf8},
      {"U+10FFFF in UTF-32",
       Utf32Be(U"{\"Note\": \"\U0010FFFF\"" + std::u32string(kValues.begin(), kValues.end())),
       "{\"Note\": \"\xF4\x8F\xBF\xBF\"" + kValuesUtf8},
      // U+D7C0, the last character below the surrogates but 64 units, then a lone low surrogate.
      {"a low surrogate after a character that is none", Utf16Le(u"{ \xD7C0\xDC41}"), "",
       "the file looks like UTF-16 (little-endian) but is not well-formed in it, so what it says "
       "is not certain"},
      {"a high surrogate as the last unit", Utf16Le(u"{ \xD800"), "",
       "the file looks like UTF-16 (little-endian) but is not well-formed in it, so what it says "
       "is not certain"},
      {"surrogates in UTF-32", Utf32Be(U"{ " + std::u32string{0xD800, 0xDC00} + U"}"), "",
       "the file looks like UTF-32 (big-endian) but is not well-formed in it, so what it says is "
       "not certain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const FixOutcome fix = RepairLevelsText(c.bytes);
    if (c.repaired.empty()) {
      EXPECT_TRUE(fix.repairs.empty());
      ASSERT_EQ(fix.not_repaired.size(), 1u);
      EXPECT_EQ(fix.not_repaired[0].text, c.not_repaired);
      EXPECT_EQ(fix.repaired, c.bytes);
      EXPECT_FALSE(fix.usable);
    } else {
      EXPECT_TRUE(fix.not_repaired.empty());
      EXPECT_EQ(fix.repaired, c.repaired);
      EXPECT_TRUE(fix.usable);
    }
  }
}

// The lines that differ, with three lines of context, the first line of the text too.
TEST(level_preview_fix_test, the_diff_shows_each_changed_line_the_first_too) {
  EXPECT_EQ(UnifiedDiff("old", "new", "a\nb\nc\nd\ne\n", "A\nb\nc\nd\ne\n"),
            "--- old\n+++ new\n@@ -1,4 +1,4 @@\n-a\n+A\n b\n c\n d\n");
  EXPECT_EQ(UnifiedDiff("old", "new", "a\nb\n", "a\nb\n"), "");
}

}  // namespace
}  // namespace level_preview
