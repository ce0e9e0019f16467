// What level-preview draws with cairo: the PNG, and the text widths the SVG is laid out with,
// compared with cairo's own measurements of the installed font.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/tokens/tokens.h"
#include "support/drawing_caches.h"
#include "tools/level_preview/distribution.h"
#include "tools/level_preview/plot.h"
#include "tools/level_preview/text_metrics.h"

namespace level_preview {
namespace {

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto& rest = *static_cast<std::string_view*>(closure);
  if (rest.size() < length) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(rest.data(), length, data);
  rest.remove_prefix(length);
  return CAIRO_STATUS_SUCCESS;
}

TEST(level_preview_cairo_test, png_is_an_image_of_the_plot_size) {
  PlotContent content;
  content.text = {"title", "subtitle"};
  content.markers = {{30, "MinLevel 30", false}, {150, "MaxLevel 150", true}};
  content.align_bins_to = 30;
  const std::string png = RenderPlotPng(
      ComputeDistribution(sim::ParseEntryTokens({"3:1:10", "1:20:40"}), {0.5f, 30, 150}), content);
  std::string_view rest = png;
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(&ReadBytes, &rest);
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), kPlotWidth);
  EXPECT_EQ(cairo_image_surface_get_height(image), kPlotHeight);
  cairo_surface_destroy(image);
}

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
TEST(level_preview_cairo_test, svg_text_widths_are_the_fonts_unhinted_advances) {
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

}  // namespace
}  // namespace level_preview
