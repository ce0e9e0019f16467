// level-preview's help laid out for a terminal: paragraphs and two-column tables wrapped at
// blanks, so that no text is wrapped by hand.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace level_preview {

// The columns a help line takes at most; a word longer than its room stands alone on its line,
// past it. Columns are counted in bytes: the help is ASCII.
inline constexpr std::size_t kHelpWidth = 80;

// `words`, one blank between two, in lines of at most kHelpWidth columns that begin with `first`
// (the first line) or with `indent` blanks (the others), each ending in a line end; `first`
// longer than `indent` makes a hanging indent.
std::string WrapWords(std::span<const std::string_view> words, std::string_view first,
                      std::size_t indent);

// `text` split into words at blanks and line ends, then wrapped as WrapWords does.
std::string Wrap(std::string_view text, std::string_view first, std::size_t indent);

// `text` as a paragraph: each line starts with `indent` blanks.
std::string Paragraph(std::string_view text, std::size_t indent);

struct HelpRow {
  std::string_view term;
  std::string_view text;
};

// A table: each term `indent` blanks in, its text wrapped in one column from `column` on. A term
// that leaves fewer than two blanks before the column stands on a line of its own, its text
// below it in the column.
std::string Table(std::span<const HelpRow> rows, std::size_t indent, std::size_t column);

}  // namespace level_preview
