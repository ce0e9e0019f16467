// The plot's text widths: the table's advances summed over the characters of UTF-8 text.
#include "tools/level_preview/text_metrics.h"

#include <gtest/gtest.h>

#include <string_view>

namespace level_preview {
namespace {

struct WidthCase {
  std::string_view text;
  bool bold;
  double units;  // in 1/2048 em
};

TEST(level_preview_text_metrics_test, advances_add_up_per_character) {
  const WidthCase cases[] = {
      {"", false, 0},
      {"0", false, 1303},
      {"0", true, 1425},
      {"Wi", false, 2025 + 569},
      {"MinLevel 30", false, 1767 + 569 + 1298 + 1141 + 1260 + 1212 + 1260 + 569 + 651 + 2 * 1303},
      {" ~", true, 713 + 1716},
      {"\u00B7", false, 651},                   // two bytes, one character
      {"a\u2192b", false, 1255 + 1716 + 1300},  // three bytes
      {"\u00E9", false, 1303},                  // not in the table: as wide as a digit
      {"\U0001F600", false, 1303},              // beyond U+FFFF: one character
      {"\xFF"
       "a",
       false, 1303 + 1255},  // a byte that starts nothing
      {"\xE2\x86"
       "a",
       false, 2 * 1303 + 1255},  // a sequence cut short
  };
  for (const WidthCase& c : cases) {
    EXPECT_DOUBLE_EQ(TextAdvance(c.text, 2048, c.bold), c.units) << c.text;
    EXPECT_DOUBLE_EQ(TextAdvance(c.text, 14, c.bold), c.units * 14 / 2048) << c.text;
  }
}

}  // namespace
}  // namespace level_preview
