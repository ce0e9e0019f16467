// level-preview's help laid out: words wrapped at blanks into paragraphs and table columns.
#include "tools/level_preview/help_layout.h"

#include <vector>

namespace level_preview {

// Paragraph and Table hand their text to Wrap, which cuts it into views of the words, and
// WrapWords alone decides where lines break.
std::string WrapWords(std::span<const std::string_view> words, std::string_view first,
                      std::size_t indent) {
  std::string text(first);
  std::size_t line_start = 0;
  bool line_has_word = false;
  for (const std::string_view word : words) {
    // The 1 is the blank before the word: a line of 75 bytes takes a word of 4 (80) but breaks
    // before one of 5. Without the line_has_word test, an overlong word would leave a line of
    // blanks above it.
    if (line_has_word && text.size() - line_start + 1 + word.size() > kHelpWidth) {
      text += '\n';
      line_start = text.size();
      text.append(indent, ' ');
      line_has_word = false;
    }
    if (line_has_word) text += ' ';
    text += word;
    line_has_word = true;
  }
  text += '\n';
  return text;
}

std::string Wrap(std::string_view text, std::string_view first, std::size_t indent) {
  std::vector<std::string_view> words;
  // The last word ends with the text: substr and find take npos as its end.
  for (std::size_t start = text.find_first_not_of(" \n"); start != std::string_view::npos;) {
    const std::size_t end = text.find_first_of(" \n", start);
    words.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(" \n", end);
  }
  return WrapWords(words, first, indent);
}

std::string Paragraph(std::string_view text, std::size_t indent) {
  return Wrap(text, std::string(indent, ' '), indent);
}

std::string Table(std::span<const HelpRow> rows, std::size_t indent, std::size_t column) {
  std::string table;
  for (const HelpRow& row : rows) {
    std::string first = std::string(indent, ' ') + std::string(row.term);
    // With `column` 20, a `first` of 18 bytes shares its line with the text; one of 19 does not.
    if (first.size() + 2 > column) {
      table += first + '\n';
      first.clear();
    }
    // Only pads, never cuts the term: `first` is empty or at least two bytes short of `column`
    // here.
    first.resize(column, ' ');
    table += Wrap(row.text, first, column);
  }
  return table;
}

}  // namespace level_preview
