// The preview as a picture: the distributions before and after side by side, drawn with cairo
// (PNG) or written as SVG elements by the tool itself.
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

// The smallest of 1, 2, 5, 10, 20, 50, ... that is at least `minimum` (>= 1).
std::int64_t NiceWidth(std::int64_t minimum);

// Groups the levels into at most `max_bins` bins of equal width (the smallest 1-2-5 width that
// fits). When `align_to` is given and lies inside the levels' range, a bin starts exactly there,
// so levels below it and levels from it on never share a bar. `max_bins` must be at least 1.
Histogram MakeHistogram(const Distribution& distribution, std::int64_t max_bins,
                        std::optional<std::int32_t> align_to = std::nullopt);

struct PlotText {
  std::string title;
  std::string subtitle;
};

// A level marked by a dashed line and a label: at the left edge of its cell (the first level of a
// range, like MinLevel) or at the right edge (the last one, like MaxLevel).
struct PlotMarker {
  std::int32_t level;
  std::string label;
  bool right_edge = false;
};

struct PlotContent {
  PlotText text;
  std::vector<PlotMarker> markers;
  // Bins start exactly at this level when it lies inside the levels' range (the plugin's
  // MinLevel), so levels below it and levels from it on never share a bar.
  std::optional<std::int32_t> align_bins_to;
};

inline constexpr int kPlotWidth = 1200;
inline constexpr int kPlotHeight = 700;

// False for a build that draws no PNG (the Windows build, which has no cairo).
bool DrawsPng();

// The histogram as the bytes of a PNG file of kPlotWidth x kPlotHeight. Throws
// std::runtime_error with cairo's reason when drawing fails, or saying that this build draws no
// PNG (the Windows build, which has no cairo).
std::string RenderPlotPng(const Distribution& distribution, const PlotContent& content);

// The same picture as the bytes of an SVG file, its text kept as text; needs no drawing library,
// and the same arguments give the same bytes on every system.
std::string RenderPlotSvg(const Distribution& distribution, const PlotContent& content);

// Frees the font caches cairo and fontconfig keep for the whole process (nothing without cairo).
// Call it once, when no cairo object is left and nothing will be drawn again (at exit), so that a
// leak checker sees a clean process.
void ReleaseDrawingCaches();

}  // namespace level_preview
