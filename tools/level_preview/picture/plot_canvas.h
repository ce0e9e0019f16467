// What the plot is drawn on: filled rectangles, one-pixel lines and text, in the plot's own
// colours and font. The layout is one function for every surface (cairo's image, the SVG writer).
#pragma once

#include <string>

#include "tools/level_preview/picture/plot.h"
#include "tools/level_preview/preview/distribution.h"

namespace level_preview {

struct Colour {
  double r, g, b;
};

enum class Align { kLeft, kCentre, kRight };

struct Font {
  double size;
  bool bold = false;
};

inline constexpr const char* kFontFamily = "DejaVu Sans";

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void FillRect(double x, double y, double width, double height, Colour colour) = 0;
  virtual void Line(double x0, double y0, double x1, double y1, Colour colour,
                    bool dashed = false) = 0;
  // `text` with its baseline at y, aligned horizontally on x; `turned` turns it a quarter to the
  // left around (x, y), to read upwards.
  virtual void Text(const std::string& text, double x, double y, Align align, Font font,
                    Colour colour, bool turned = false) = 0;
  // How far `text` advances, in pixels.
  virtual double TextWidth(const std::string& text, Font font) = 0;
};

// Draws the histogram of `distribution` on a canvas of kPlotWidth x kPlotHeight: axes, ticks,
// titles, legend, bars and the marked levels. Throws std::invalid_argument for a distribution
// with no levels.
void DrawPlot(Canvas& canvas, const Distribution& distribution, const PlotContent& content);

}  // namespace level_preview
