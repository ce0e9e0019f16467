// The preview as a picture: the distributions before and after side by side, drawn with cairo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/level_preview/distribution.h"

namespace level_preview {

// Levels first..last grouped into one bar pair, with their counts out of kCombinations.
struct Bin {
  std::int64_t first;
  std::int64_t last;
  std::uint64_t before;
  std::uint64_t after;
  // Levels of the bin inside the distribution's lowest..highest level: a bar shows the share per
  // level, the counts spread over these, so the partial bins at the ends are not drawn too low.
  std::int64_t covered;
};

struct Histogram {
  std::int64_t width = 1;  // levels per bin: 1, 2 or 5 times a power of ten
  std::vector<Bin> bins;   // consecutive, covering every level of the distribution
};

// Groups the levels into at most `max_bins` bins of equal width (the smallest 1-2-5 width that
// fits). When `align_to` is given and lies inside the levels' range, a bin starts exactly there,
// so levels below it and levels from it on never share a bar. `max_bins` must be at least 1.
Histogram MakeHistogram(const Distribution& distribution, std::int64_t max_bins,
                        std::optional<std::int32_t> align_to = std::nullopt);

struct PlotText {
  std::string title;
  std::string subtitle;
  // A level marked by a dashed line and this label (the plugin's MinLevel), if any.
  std::optional<std::int32_t> marked_level;
  std::string marked_label;
};

inline constexpr int kPlotWidth = 1200;
inline constexpr int kPlotHeight = 700;

// Write the histogram as a PNG or an SVG file of kPlotWidth x kPlotHeight. Throw
// std::runtime_error naming the file and cairo's reason when it cannot be written.
void WritePlotPng(const std::string& path, const Distribution& distribution, const PlotText& text);
void WritePlotSvg(const std::string& path, const Distribution& distribution, const PlotText& text);

// Frees the font caches cairo and fontconfig keep for the whole process. Call it once, when no
// cairo object is left and nothing will be drawn again (at exit), so that a leak checker sees a
// clean process.
void ReleaseDrawingCaches();

}  // namespace level_preview
