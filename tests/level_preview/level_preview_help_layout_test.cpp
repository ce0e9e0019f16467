// level-preview's help layout: words wrapped at blanks to 80 columns, paragraphs and tables.
#include "tools/level_preview/help_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace level_preview {
namespace {

// Words fill a line up to the 80th column and no further; a word that has no room starts the
// next line, and one longer than a whole line stands alone there.
TEST(level_preview_help_layout_test, words_fill_lines_of_80_columns) {
  const std::string forty(40, 'a');
  const std::string thirty_seven(37, 'b');
  const std::string seventy_nine(79, 'c');
  const std::string ninety(90, 'd');
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"exactly 80 columns", forty + " " + thirty_seven, "  " + forty + " " + thirty_seven + "\n"},
      {"one column more", forty + " " + thirty_seven + "b",
       "  " + forty + "\n  " + thirty_seven + "b\n"},
      {"blanks and line ends are one blank", " x \n  y\n", "  x y\n"},
      {"a word longer than a line", "x " + ninety + " y", "  x\n  " + ninety + "\n  y\n"},
      {"a word as long as a line less the indent", seventy_nine, "  " + seventy_nine + "\n"},
      {"no words", "", "  \n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Paragraph(c.text, 2), c.expected) << c.what;
  }
  // A hanging indent: the first line starts with its own text, the others with blanks.
  const std::vector<std::string_view> words = {
      "usage:",         "prog",           "[--long-option N]", "[--another-option]",
      "[--third FILE]", "[--fourth FILE]"};
  EXPECT_EQ(WrapWords(words, "$ ", 7),
            "$ usage: prog [--long-option N] [--another-option] [--third FILE]\n"
            "       [--fourth FILE]\n");
}

// Terms at the indent, texts in their column and wrapped inside it; a term that leaves fewer
// than two blanks before the column has a line of its own.
TEST(level_preview_help_layout_test, tables_keep_every_text_in_its_column) {
  const HelpRow rows[] = {
      {"0", "done"},
      {"--svg FILE",
       "also draw the distributions before and after as a histogram; FILE - is "
       "standard output"},
      {"--at-least", "fits with two blanks"},
      {"--at-least N", "one column too wide"},
  };
  EXPECT_EQ(Table(rows, 2, 14),
            "  0           done\n"
            "  --svg FILE  also draw the distributions before and after as a histogram; FILE\n"
            "              - is standard output\n"
            "  --at-least  fits with two blanks\n"
            "  --at-least N\n"
            "              one column too wide\n");
}

}  // namespace
}  // namespace level_preview
