// level-preview's picture: the histogram's bins, the PNG, and the SVG's text and marks.
#include "tools/level_preview/plot.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/tokens/tokens.h"
#include "support/drawing_caches.h"
#include "tools/level_preview/distribution.h"

namespace level_preview {
namespace {

Distribution DistributionOf(const std::vector<std::string_view>& tokens,
                            const Quillomarvence::LevelParameterSet& params) {
  return ComputeDistribution(sim::ParseEntryTokens(tokens), params);
}

TEST(level_preview_plot_test, histogram_bins_start_at_min_level_and_keep_every_count) {
  const Distribution d = DistributionOf({"30"}, {0.5f, 30, 150});
  const Histogram h = MakeHistogram(d, 80, 30);
  EXPECT_EQ(h.width, 2);
  ASSERT_FALSE(h.bins.empty());
  EXPECT_EQ(h.bins.front().first, 0);
  EXPECT_EQ(h.bins.front().covered, 1);  // level 0 lies outside the levels' range
  EXPECT_EQ(h.bins.back().last, 151);
  EXPECT_EQ(h.bins.back().covered, 1);
  EXPECT_LE(h.bins.size(), 80u);
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  bool starts_at_min = false;
  for (std::size_t i = 0; i < h.bins.size(); ++i) {
    EXPECT_EQ(h.bins[i].last - h.bins[i].first + 1, h.width);
    if (i > 0) {
      EXPECT_EQ(h.bins[i].first, h.bins[i - 1].last + 1);
    }
    starts_at_min |= h.bins[i].first == 30;
    before += h.bins[i].before;
    after += h.bins[i].after;
  }
  EXPECT_TRUE(starts_at_min);
  EXPECT_EQ(before, kCombinations);
  EXPECT_EQ(after, kCombinations);

  EXPECT_EQ(MakeHistogram(d, 200).width, 1);
  // A range as wide as int32 still fits the bins asked for.
  const Histogram w = MakeHistogram(DistributionOf({"1:-2e9:2e9"}, {0.0f, 1, 30}), 80, 1);
  EXPECT_LE(w.bins.size(), 80u);
  EXPECT_EQ(w.width, 100'000'000);
  EXPECT_THROW(MakeHistogram(d, 0), std::invalid_argument);
}

PlotContent Content(std::string subtitle = "subtitle") {
  PlotContent content;
  content.text = {"title", std::move(subtitle)};
  content.markers = {{30, "MinLevel 30", false}, {150, "MaxLevel 150", true}};
  content.align_bins_to = 30;
  return content;
}

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto& rest = *static_cast<std::string_view*>(closure);
  if (rest.size() < length) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(rest.data(), length, data);
  rest.remove_prefix(length);
  return CAIRO_STATUS_SUCCESS;
}

TEST(level_preview_plot_test, png_is_an_image_of_the_plot_size) {
  const std::string png =
      RenderPlotPng(DistributionOf({"3:1:10", "1:20:40"}, {0.5f, 30, 150}), Content());
  std::string_view rest = png;
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(&ReadBytes, &rest);
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), kPlotWidth);
  EXPECT_EQ(cairo_image_surface_get_height(image), kPlotHeight);
  cairo_surface_destroy(image);
}

// The SVG keeps its text as text elements, escaped, so what the picture says can be read here.
TEST(level_preview_plot_test, svg_keeps_text_and_marks_min_and_max_level) {
  // Bins of two levels aligned to MinLevel 30 start at 0; the axis still starts at level 1.
  const std::string svg =
      RenderPlotSvg(DistributionOf({"30"}, {0.5f, 30, 150}), Content("a & b <c> \"d\""));
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_EQ(svg.find("<path"), std::string::npos) << "text drawn as outlines";
  const std::vector<std::string> shown_texts{
      ">title</text>",
      ">a &amp; b &lt;c&gt; &quot;d&quot;</text>",
      std::string(">") + kBeforeIs + "</text>",
      ">MinLevel 30</text>",
      ">MaxLevel 150</text>",
  };
  for (const std::string& shown : shown_texts) {
    EXPECT_NE(svg.find(shown), std::string::npos) << shown;
  }
  // Level labels are the centred ones (the share labels are right-aligned).
  const auto level_label = [&](const std::string& level) {
    return std::regex_search(svg, std::regex("text-anchor=\"middle\"[^>]*>" + level + "</text>"));
  };
  EXPECT_TRUE(level_label("1")) << "the first level";
  EXPECT_TRUE(level_label("140"));
  EXPECT_FALSE(level_label("0")) << "the axis starts below level 1";
  // Two dashed marker lines.
  std::size_t dashed = 0;
  for (std::size_t at = svg.find("stroke-dasharray"); at != std::string::npos;
       at = svg.find("stroke-dasharray", at + 1)) {
    ++dashed;
  }
  EXPECT_EQ(dashed, 2u);
}

}  // namespace
}  // namespace level_preview
