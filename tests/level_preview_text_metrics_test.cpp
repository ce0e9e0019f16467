// The plot's text widths: the table's advances summed over the characters of UTF-8 text, and, where
// the build draws with cairo, the table against cairo's own measurements of the installed font.
#include "tools/level_preview/picture/text_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// The Windows build has no cairo; the Linux build always does (tools/CMakeLists.txt requires it).
#if __has_include(<cairo.h>)
#define QM_TEST_WITH_CAIRO 1
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <memory>

#include "support/drawing_caches.h"
#endif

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

#ifdef QM_TEST_WITH_CAIRO
// The family fontconfig gives for `name` (with `bold`), as cairo's text calls resolve it.
std::string MatchedFamily(const char* name, bool bold) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string family;
  FcChar8* value = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch) {
    family = reinterpret_cast<const char*>(value);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

// Every character the table holds, alone and in a line of the plot's own, measures in the table
// exactly as cairo measures DejaVu Sans unhinted, in both weights.
TEST(level_preview_text_metrics_test, svg_text_widths_are_the_fonts_unhinted_advances) {
  for (const bool bold : {false, true}) {
    if (MatchedFamily("DejaVu Sans", bold) != "DejaVu Sans") {
      GTEST_SKIP() << "DejaVu Sans is not installed here (Debian: fonts-dejavu-core)";
    }
  }
  using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
  using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8),
                        &cairo_surface_destroy);
  const Context cr(cairo_create(surface.get()), &cairo_destroy);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr.get(), options);
  cairo_font_options_destroy(options);

  std::vector<std::string> texts;
  for (char c = 0x20; c < 0x7F; ++c) texts.emplace_back(1, c);
  texts.emplace_back("\u00B7");  // '·'
  texts.emplace_back("\u2192");  // '→'
  texts.emplace_back("Chance 0.5, MinLevel 30, MaxLevel 150 \u00B7 entries 6:1:5 \u2192 49.44");
  constexpr double kSize = 2048;  // one unit of the table per pixel
  for (const bool bold : {false, true}) {
    cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr.get(), kSize);
    for (const std::string& text : texts) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr.get(), text.c_str(), &extents);
      EXPECT_DOUBLE_EQ(TextAdvance(text, kSize, bold), extents.x_advance)
          << "\"" << text << "\"" << (bold ? " bold" : "");
    }
  }
}

#endif

}  // namespace
}  // namespace level_preview
