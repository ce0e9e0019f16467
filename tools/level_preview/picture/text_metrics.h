// How wide the plot's text is, from a table of the font's advance widths: the SVG is laid out
// the same on every system, whatever fonts the machine that writes it has.
#pragma once

#include <string_view>

namespace level_preview {

// The advance of UTF-8 `text` in DejaVu Sans (Book, or Bold when `bold`) at `size` pixels per
// em: the sum of its characters' advances, unhinted and without kerning, as cairo's text calls
// measure it with hinting off. Printable ASCII, U+00B7 '·' and U+2192 '→' are in the table; any
// other character, and each byte that is not valid UTF-8, counts as wide as a digit.
double TextAdvance(std::string_view text, double size, bool bold);

}  // namespace level_preview
