// The preview as a picture: the distributions before and after side by side, drawn with cairo
// (PNG) or written as SVG elements by the tool itself.
// picture/ holds the plot, its SVG and PNG drawing and the writing of the picture files; it
// includes base/, the plugin's core types and preview/'s distribution, histogram and report (what
// it draws and its title), never check/ or cli.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/level_preview/preview/distribution.h"

namespace level_preview {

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
