// The PNG: the plot's layout drawn on a cairo image surface, text measured by cairo in the
// font it renders with.
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#include <cairo.h>
#include <fmt/format.h>
#include <fontconfig/fontconfig.h>

#include "tools/level_preview/picture/plot.h"
#include "tools/level_preview/picture/plot_canvas.h"

namespace level_preview {
namespace {

// Draws the plot's layout through cairo calls on a borrowed context, which must outlive the
// canvas. RenderPlotPng creates the surface and context, lets DrawPlot draw through this class,
// then encodes the pixels as PNG into a string. The drawing calls return no status: cairo keeps an
// error in the context and ignores later drawing, so one check after the layout catches a failure
// in any step.
class CairoCanvas final : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}

  void FillRect(double x, double y, double width, double height, Colour colour) override {
    SetColour(colour);
    cairo_rectangle(cr_, x, y, width, height);
    cairo_fill(cr_);
  }

  void Line(double x0, double y0, double x1, double y1, Colour colour, bool dashed) override {
    SetColour(colour);
    cairo_set_line_width(cr_, 1.0);
    const double dashes[] = {5.0, 4.0};
    // A count of 0 turns dashing off; otherwise 5 units are drawn and 4 skipped in turn.
    cairo_set_dash(cr_, dashed ? dashes : nullptr, dashed ? 2 : 0, 0);
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
  }

  void Text(const std::string& text, double x, double y, Align align, Font font, Colour colour,
            bool turned) override {
    // Measuring also selects the font on the context, which cairo_show_text relies on below, so
    // this call is needed even for left-aligned text.
    const double width = TextWidth(text, font);
    double left = 0.0;
    if (align == Align::kCentre) left = -width / 2.0;
    if (align == Align::kRight) left = -width;
    SetColour(colour);
    cairo_save(cr_);
    // With the origin moved to (x, y), the rotation turns around that point and the alignment
    // offset follows the text: turned, centred text 100 pixels wide starts 50 pixels below y and
    // reads upwards.
    cairo_translate(cr_, x, y);
    if (turned) cairo_rotate(cr_, -std::numbers::pi / 2);
    cairo_move_to(cr_, left, 0);
    cairo_show_text(cr_, text.c_str());
    cairo_restore(cr_);
  }

  double TextWidth(const std::string& text, Font font) override {
    cairo_select_font_face(cr_, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, font.size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    return extents.x_advance;
  }

 private:
  void SetColour(Colour c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }
  cairo_t* cr_;
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

void Check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(
        fmt::format("cannot draw the picture: {}", cairo_status_to_string(status)));
  }
}

// A cairo context on an image surface of the plot's size.
struct ImageContext {
  // Declared before the context, so it is created first and destroyed last.
  Surface surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotWidth, kPlotHeight)};
  Context cr;
  ImageContext() {
    // cairo reports a failed creation through an object in an error state, not a null pointer, so
    // the status has to be tested.
    Check(cairo_surface_status(surface.get()));
    cr.reset(cairo_create(surface.get()));
    Check(cairo_status(cr.get()));
  }
};

// cairo calls this repeatedly with successive pieces of the file; `closure` is the string that
// collects them in order.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool DrawsPng() { return true; }

std::string RenderPlotPng(const Distribution& distribution, const PlotContent& content) {
  ImageContext image;
  CairoCanvas canvas(image.cr.get());
  DrawPlot(canvas, distribution, content);
  Check(cairo_status(image.cr.get()));
  std::string png;
  Check(cairo_surface_write_to_png_stream(image.surface.get(), &AppendBytes, &png));
  return png;
}

void ReleaseDrawingCaches() {
  // cairo goes first, because its font caches hold fontconfig objects that must be released before
  // FcFini.
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace level_preview
