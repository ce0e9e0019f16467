// Cairo drawing of the before/after histogram: axes, ticks, titles, legend and the MinLevel mark.
#include "tools/level_preview/plot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>

#include <cairo-svg.h>
#include <cairo.h>
#include <fmt/format.h>
#include <fontconfig/fontconfig.h>

namespace level_preview {
namespace {

// Floor division for possibly negative numerators; `d` > 0.
std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
  const std::int64_t q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}

// The smallest of 1, 2, 5, 10, 20, 50, ... that is at least `minimum` (>= 1).
std::int64_t NiceWidth(std::int64_t minimum) {
  for (std::int64_t decade = 1;; decade *= 10) {
    for (const std::int64_t step : {1, 2, 5}) {
      if (step * decade >= minimum) return step * decade;
    }
  }
}

// A 1-2-5 step of at least `minimum` (> 0), for tick spacing on a continuous axis.
double NiceStep(double minimum) {
  const double decade = std::pow(10.0, std::floor(std::log10(minimum)));
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * decade >= minimum * (1.0 - 1e-9)) return step * decade;
  }
  return 10.0 * decade;
}

// The share per level of a bin's count, in percent.
double PercentPerLevel(std::uint64_t count, std::int64_t levels) {
  const double share = static_cast<double>(count) / static_cast<double>(kCombinations);
  return share * 100.0 / static_cast<double>(levels);
}

struct Colour {
  double r, g, b;
};
constexpr Colour kBefore{0.298, 0.447, 0.690};
constexpr Colour kAfter{0.867, 0.518, 0.322};
constexpr Colour kInk{0.15, 0.15, 0.15};
constexpr Colour kMuted{0.40, 0.40, 0.40};
constexpr Colour kGrid{0.88, 0.88, 0.88};

void SetColour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

enum class Align { kLeft, kCentre, kRight };

// Draws `text` with its baseline at y, aligned horizontally on x.
void Text(cairo_t* cr, const std::string& text, double x, double y, Align align, double size,
          bool bold = false) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  double left = x;
  if (align == Align::kCentre) left = x - extents.x_advance / 2.0;
  if (align == Align::kRight) left = x - extents.x_advance;
  cairo_move_to(cr, left, y);
  cairo_show_text(cr, text.c_str());
}

// The font size at most `size` at which `text` is no wider than `width`.
double FittingSize(cairo_t* cr, const std::string& text, double size, double width) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance > width ? size * width / extents.x_advance : size;
}

// A y tick label: as many decimals as the step needs.
std::string PercentLabel(double value, double step) {
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  return fmt::format("{:.{}f}", value, std::clamp(decimals, 0, 12));
}

// Places the levels' range on the plot's x extent: level v's cell is [v, v + 1).
struct XAxis {
  double left, right;
  std::int64_t first, end;  // levels first .. end - 1
  double at(double level) const {
    return left + (level - static_cast<double>(first)) / static_cast<double>(end - first) * (right - left);
  }
};

void Draw(cairo_t* cr, const Distribution& distribution, const PlotText& text) {
  constexpr double kWidth = kPlotWidth;
  constexpr double kHeight = kPlotHeight;
  constexpr double kLeft = 95, kRight = kWidth - 30, kTop = 120, kBottom = kHeight - 80;

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  const Histogram histogram = MakeHistogram(distribution, 80, text.marked_level);
  XAxis x{kLeft + 8, kRight - 8, histogram.bins.front().first, histogram.bins.back().last + 1};
  // A handful of levels would make bars as wide as the plot: show at least enough levels around
  // them for cells of kWidestCell pixels, without leaving the int32 range.
  constexpr double kWidestCell = 60;
  const auto shown = static_cast<std::int64_t>(std::ceil((x.right - x.left) / kWidestCell));
  if (x.end - x.first < shown) {
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kEnd = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    const std::int64_t first = std::max(kLowest, x.first - (shown - (x.end - x.first)) / 2);
    x.end = std::min(kEnd, first + shown);
    x.first = x.end - shown;
  }

  double largest = 0.0;
  for (const Bin& bin : histogram.bins) {
    largest = std::max(
        {largest, PercentPerLevel(bin.before, bin.covered), PercentPerLevel(bin.after, bin.covered)});
  }
  const double y_step = NiceStep(std::max(largest, 1e-12) / 6.0);
  const double y_max = std::ceil(largest / y_step - 1e-9) * y_step;
  const auto y_at = [&](double percent) { return kBottom - percent / y_max * (kBottom - kTop); };

  // Title, subtitle and legend.
  SetColour(cr, kInk);
  Text(cr, text.title, kLeft, 40, Align::kLeft, 22, true);
  SetColour(cr, kMuted);
  Text(cr, text.subtitle, kLeft, 68, Align::kLeft, FittingSize(cr, text.subtitle, 14, kRight - kLeft));
  const struct {
    Colour colour;
    const char* label;
  } legend[] = {{kBefore, kBeforeIs}, {kAfter, "after: with the plugin"}};
  double legend_x = kLeft;
  for (const auto& item : legend) {
    SetColour(cr, item.colour);
    cairo_rectangle(cr, legend_x, 84, 16, 16);
    cairo_fill(cr);
    SetColour(cr, kInk);
    Text(cr, item.label, legend_x + 24, 98, Align::kLeft, 14);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, item.label, &extents);
    legend_x += 24 + extents.x_advance + 32;
  }

  // Horizontal grid and y ticks.
  cairo_set_line_width(cr, 1.0);
  for (int tick = 0; tick * y_step <= y_max + y_step / 2; ++tick) {
    const double value = tick * y_step;
    const double y = std::round(y_at(value)) + 0.5;
    SetColour(cr, kGrid);
    cairo_move_to(cr, kLeft, y);
    cairo_line_to(cr, kRight, y);
    cairo_stroke(cr);
    SetColour(cr, kInk);
    cairo_move_to(cr, kLeft - 5, y);
    cairo_line_to(cr, kLeft, y);
    cairo_stroke(cr);
    Text(cr, PercentLabel(value, y_step), kLeft - 9, y + 4.5, Align::kRight, 13);
  }

  // Bars: in each bin the share before on the left, after on the right. A non-zero share is at
  // least one pixel tall, so no reachable level disappears.
  for (const Bin& bin : histogram.bins) {
    const double x0 = x.at(static_cast<double>(bin.first));
    const double x1 = x.at(static_cast<double>(bin.last + 1));
    const double pad = (x1 - x0) >= 6 ? (x1 - x0) * 0.12 : 0.0;
    const double bar = (x1 - x0 - 2 * pad) / 2;
    const std::uint64_t counts[] = {bin.before, bin.after};
    const Colour colours[] = {kBefore, kAfter};
    for (int i = 0; i < 2; ++i) {
      if (counts[i] == 0) continue;
      const double height = std::max(1.0, kBottom - y_at(PercentPerLevel(counts[i], bin.covered)));
      SetColour(cr, colours[i]);
      cairo_rectangle(cr, x0 + pad + i * bar, kBottom - height, bar, height);
      cairo_fill(cr);
    }
  }

  // The marked level: a dashed line on the left edge of its cell.
  if (text.marked_level && *text.marked_level >= x.first && *text.marked_level < x.end) {
    const double mx = std::round(x.at(static_cast<double>(*text.marked_level))) + 0.5;
    SetColour(cr, kMuted);
    const double dashes[] = {5.0, 4.0};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_move_to(cr, mx, kTop - 6);
    cairo_line_to(cr, mx, kBottom);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    const bool room_right = mx + 120 < kRight;
    Text(cr, text.marked_label, room_right ? mx + 6 : mx - 6, kTop - 4,
         room_right ? Align::kLeft : Align::kRight, 12);
  }

  // Axes.
  SetColour(cr, kInk);
  cairo_move_to(cr, kLeft + 0.5, kTop);
  cairo_line_to(cr, kLeft + 0.5, kBottom + 0.5);
  cairo_line_to(cr, kRight, kBottom + 0.5);
  cairo_stroke(cr);

  // X ticks at round levels, centred on their cells; about ten of them at most.
  const std::int64_t span = x.end - x.first;
  const std::int64_t x_step = std::max<std::int64_t>(NiceWidth((span + 9) / 10), histogram.width);
  for (std::int64_t level = FloorDiv(x.first + x_step - 1, x_step) * x_step; level < x.end; level += x_step) {
    const double tx = std::round(x.at(static_cast<double>(level) + 0.5)) + 0.5;
    cairo_move_to(cr, tx, kBottom + 0.5);
    cairo_line_to(cr, tx, kBottom + 6);
    cairo_stroke(cr);
    Text(cr, fmt::format("{}", level), tx, kBottom + 22, Align::kCentre, 13);
  }

  // Axis titles.
  const std::string x_title =
      histogram.width == 1 ? "base level"
                           : fmt::format("base level (each bar: the mean over {} levels)", histogram.width);
  Text(cr, x_title, (kLeft + kRight) / 2, kHeight - 28, Align::kCentre, 15);
  const std::string y_title =
      histogram.width == 1 ? "share of creatures (%)" : "share of creatures per level (%)";
  cairo_save(cr);
  cairo_translate(cr, 30, (kTop + kBottom) / 2);
  cairo_rotate(cr, -std::numbers::pi / 2);
  Text(cr, y_title, 0, 0, Align::kCentre, 15);
  cairo_restore(cr);
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

[[noreturn]] void Fail(const std::string& path, cairo_status_t status) {
  throw std::runtime_error(fmt::format("cannot write {}: {}", path, cairo_status_to_string(status)));
}

void DrawOn(cairo_surface_t* surface, const std::string& path, const Distribution& distribution,
            const PlotText& text) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) Fail(path, cairo_surface_status(surface));
  const Context cr(cairo_create(surface));
  Draw(cr.get(), distribution, text);
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) Fail(path, cairo_status(cr.get()));
}

}  // namespace

Histogram MakeHistogram(const Distribution& distribution, std::int64_t max_bins,
                        std::optional<std::int32_t> align_to) {
  if (max_bins < 1) throw std::invalid_argument("MakeHistogram: max_bins must be at least 1");
  Histogram histogram;
  if (distribution.rows.empty()) return histogram;
  const std::int64_t low = distribution.rows.front().level;
  const std::int64_t high = distribution.rows.back().level;
  // Aligning may add up to one bin at the bottom, so the width is chosen for one bin fewer.
  const std::int64_t fit_bins = align_to && max_bins > 1 ? max_bins - 1 : max_bins;
  histogram.width = NiceWidth((high - low + fit_bins) / fit_bins);  // span <= 2^32, no overflow
  std::int64_t start = low;
  if (align_to && *align_to > low && *align_to <= high) {
    start = *align_to - (*align_to - low + histogram.width - 1) / histogram.width * histogram.width;
  }
  const std::int64_t count = (high - start) / histogram.width + 1;
  histogram.bins.reserve(static_cast<std::size_t>(count));
  for (std::int64_t b = 0; b < count; ++b) {
    const std::int64_t first = start + b * histogram.width;
    const std::int64_t last = first + histogram.width - 1;
    histogram.bins.push_back({first, last, 0, 0, std::min(last, high) - std::max(first, low) + 1});
  }
  for (const LevelRow& row : distribution.rows) {
    Bin& bin = histogram.bins[static_cast<std::size_t>((row.level - start) / histogram.width)];
    bin.before += row.before;
    bin.after += row.after;
  }
  return histogram;
}

void WritePlotPng(const std::string& path, const Distribution& distribution, const PlotText& text) {
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotWidth, kPlotHeight));
  DrawOn(surface.get(), path, distribution, text);
  const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) Fail(path, status);
}

void WritePlotSvg(const std::string& path, const Distribution& distribution, const PlotText& text) {
  const Surface surface(cairo_svg_surface_create(path.c_str(), kPlotWidth, kPlotHeight));
  DrawOn(surface.get(), path, distribution, text);
  // The file is completed, and write errors surface, only when the surface is finished.
  cairo_surface_finish(surface.get());
  const cairo_status_t status = cairo_surface_status(surface.get());
  if (status != CAIRO_STATUS_SUCCESS) Fail(path, status);
}

void ReleaseDrawingCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace level_preview
