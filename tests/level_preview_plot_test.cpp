// level-preview's picture: the histogram's bins, and PNG and SVG files written or refused.
#include "tools/level_preview/plot.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/console/console_input.h"
#include "tools/level_preview/distribution.h"

namespace level_preview {
namespace {

// The font caches of the pictures drawn here are freed once every test is done.
class DrawingCaches : public testing::Environment {
 public:
  void TearDown() override { ReleaseDrawingCaches(); }
};
testing::Environment* const kDrawingCaches = testing::AddGlobalTestEnvironment(new DrawingCaches);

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

PlotText Text() {
  PlotText text;
  text.title = "title";
  text.subtitle = "subtitle";
  text.marked_level = 30;
  text.marked_label = "MinLevel 30";
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(level_preview_plot_test, png_and_svg_are_written_at_the_plot_size) {
  const Distribution d = DistributionOf({"3:1:10", "1:20:40"}, {0.5f, 30, 150});
  const std::string png = testing::TempDir() + "/preview.png";
  const std::string svg = testing::TempDir() + "/preview.svg";
  std::filesystem::remove(png);
  std::filesystem::remove(svg);
  WritePlotPng(png, d, Text());
  WritePlotSvg(svg, d, Text());

  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), kPlotWidth);
  EXPECT_EQ(cairo_image_surface_get_height(image), kPlotHeight);
  cairo_surface_destroy(image);

  const std::string text = ReadFile(svg);
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("</svg>"), std::string::npos);
}

TEST(level_preview_plot_test, unwritable_picture_throws_naming_the_file) {
  const Distribution d = DistributionOf({"30"}, {0.5f, 30, 150});
  const std::string dir = testing::TempDir() + "/no-such-dir";
  for (const auto write : {&WritePlotPng, &WritePlotSvg}) {
    const std::string path = dir + "/preview";
    try {
      write(path, d, Text());
      ADD_FAILURE() << "wrote " << path;
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with("cannot write " + path + ": ")) << error.what();
    }
  }
}

}  // namespace
}  // namespace level_preview
