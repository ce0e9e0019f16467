// The SVG writer: the plot's layout written as SVG elements. It needs no drawing library, so
// every build writes it, byte for byte the same.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "tools/level_preview/picture/plot.h"
#include "tools/level_preview/picture/plot_canvas.h"
#include "tools/level_preview/picture/text_metrics.h"

namespace level_preview {
namespace {

// Writes SVG elements; text stays text, measured with the font's own advance widths, so the
// same plot gives the same bytes on every system.
class SvgCanvas final : public Canvas {
 public:
  // Opens the root element, which stays open until Finish. The view box equals the pixel size, so
  // layout coordinates are written unscaled.
  SvgCanvas() {
    out_ = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} "
        "{1}\" "
        "font-family=\"{2}, sans-serif\">\n",
        kPlotWidth, kPlotHeight, kFontFamily);
  }

  void FillRect(double x, double y, double width, double height, Colour colour) override {
    // Coordinates are rounded to hundredths of a pixel, so 12.3456 is written as 12.35; fmt does
    // not consult the locale here, which keeps the decimal separator a point.
    out_ += fmt::format(
        "<rect x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" height=\"{:.2f}\" fill=\"{}\"/>\n", x, y,
        width, height, Hex(colour));
  }

  void Line(double x0, double y0, double x1, double y1, Colour colour, bool dashed) override {
    out_ += fmt::format(
        "<line x1=\"{:.2f}\" y1=\"{:.2f}\" x2=\"{:.2f}\" y2=\"{:.2f}\" stroke=\"{}\"{}/>\n", x0, y0,
        x1, y1, Hex(colour), dashed ? " stroke-dasharray=\"5 4\"" : "");
  }

  void Text(const std::string& text, double x, double y, Align align, Font font, Colour colour,
            bool turned) override {
    // Alignment is left to the viewer through the anchor, so centred and right-aligned text stays
    // on x even when a fallback font has other widths.
    const char* anchor = align == Align::kLeft     ? "start"
                         : align == Align::kCentre ? "middle"
                                                   : "end";
    out_ += fmt::format(
        "<text x=\"{:.2f}\" y=\"{:.2f}\" font-size=\"{:.2f}\"{} text-anchor=\"{}\" fill=\"{}\"", x,
        y, font.size, font.bold ? " font-weight=\"bold\"" : "", anchor, Hex(colour));
    // The centre is given because a bare rotate would turn the text around the picture's origin.
    if (turned) out_ += fmt::format(" transform=\"rotate(-90 {:.2f} {:.2f})\"", x, y);
    out_ += ">";
    AppendEscaped(text);
    out_ += "</text>\n";
  }

  double TextWidth(const std::string& text, Font font) override {
    return TextAdvance(text, font.size, font.bold);
  }

  // Call it once, after the last element: it moves the buffer out, opening tag included.
  std::string Finish() { return std::move(out_) + "</svg>\n"; }

 private:
  // Clamping keeps each channel within two hex digits, and halves round up: (1.0, 0.5, 0.0) gives
  // 255, 128 and 0, written #ff8000.
  static std::string Hex(Colour c) {
    const auto channel = [](double v) {
      return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    return fmt::format("#{:02x}{:02x}{:02x}", channel(c.r), channel(c.g), channel(c.b));
  }

  // Without escaping, a '<' or '&' in a title or label would break the XML; "A<B" is written as
  // "A&lt;B". Going byte by byte leaves UTF-8 intact, since the bytes of a multi-byte character
  // never equal an ASCII one.
  void AppendEscaped(std::string_view text) {
    for (const char c : text) {
      switch (c) {
        case '&':
          out_ += "&amp;";
          break;
        case '<':
          out_ += "&lt;";
          break;
        case '>':
          out_ += "&gt;";
          break;
        case '"':
          out_ += "&quot;";
          break;
        default:
          out_ += c;
      }
    }
  }

  std::string out_;
};

}  // namespace

std::string RenderPlotSvg(const Distribution& distribution, const PlotContent& content) {
  SvgCanvas canvas;
  DrawPlot(canvas, distribution, content);
  return canvas.Finish();
}

}  // namespace level_preview
