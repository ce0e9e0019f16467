// A Windows console's text, read in pieces as ReadConsoleW gives it, reaches the console's line
// reader as UTF-8 lines.
#include "sim/console/utf16_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <istream>
#include <string>
#include <vector>

#include "sim/console/console_input.h"

namespace {

// Plays a console by handing out UTF-16 pieces one read at a time, and checks which UTF-8 lines
// come out. LinesOf wraps the pieces in a sim::Utf16Input, puts an istream on it and calls
// sim::ReadConsoleLine until it reports the end. Where a piece stops matters: the cases split
// lines, surrogate pairs and Ctrl-Z between reads.
struct Case {
  const char* name;
  std::vector<std::u16string> pieces;  // one per read
  std::vector<std::string> lines;      // what the line reader gives before the end
};

std::vector<std::string> LinesOf(const std::vector<std::u16string>& pieces) {
  std::size_t next = 0;
  sim::Utf16Input text([&](char16_t* units, std::size_t size) -> std::size_t {
    // Returning zero units tells the buffer that the input has ended.
    if (next == pieces.size()) return 0;
    const std::u16string& piece = pieces[next++];
    const std::size_t count = std::min(size, piece.size());
    std::copy_n(piece.begin(), count, units);
    return count;
  });
  std::istream in(&text);
  std::vector<std::string> lines;
  for (std::string line; sim::ReadConsoleLine(in, line) != sim::LineRead::kEnd;) {
    lines.push_back(line);
  }
  return lines;
}

TEST(sim_utf16_input_test, console_text_becomes_utf8_lines) {
  // The pair D83D DE00 stands for 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, or F0 9F 98 80 in
  // UTF-8, so the first half has to be kept until the next read. A half left over at the end
  // becomes U+FFFD, EF BF BD.
  const Case cases[] = {
      {"two_lines_in_two_scripts",
       {u"plugins.unload Café\r\n", u"plugins.load 表示\r\n"},
       {"plugins.unload Café", "plugins.load 表示"}},
      {"a_line_in_pieces", {u"plugins.", u"list\r", u"\n"}, {"plugins.list"}},
      {"a_pair_split_between_reads", {u"a\xD83D", u"\xDE00\r\n"}, {"a\xF0\x9F\x98\x80"}},
      {"the_first_pair_split_between_reads", {u"a\xD800", u"\xDC00\r\n"}, {"a\xF0\x90\x80\x80"}},
      {"a_high_surrogate_read_alone", {u"a", u"\xDBFF", u"\xDFFF\r\n"}, {"a\xF4\x8F\xBF\xBF"}},
      {"ctrl_z_at_a_line_start_ends_the_input", {u"one\r\n", u"\x1A\r\n", u"two\r\n"}, {"one"}},
      {"ctrl_z_inside_a_line_is_a_character", {u"a\x1A\r\n"}, {"a\x1A"}},
      {"ctrl_z_first_in_a_read_inside_a_line", {u"a", u"\x1A\r\n"}, {"a\x1A"}},
      {"ctrl_z_first_of_all_ends_the_input", {u"\x1A\r\n", u"two\r\n"}, {}},
      {"ctrl_z_read_alone_at_a_line_start", {u"one\r\n", u"\x1A", u"two\r\n"}, {"one"}},
      {"a_half_character_at_the_end", {u"x\xD800"}, {"x\xEF\xBF\xBD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LinesOf(c.pieces), c.lines);
  }
}

}  // namespace
