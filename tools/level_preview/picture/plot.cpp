// The before/after histogram's layout (axes, ticks, titles, legend, the MinLevel and MaxLevel
// marks) on any canvas; plot_svg.cpp and plot_png_cairo.cpp are the canvases.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tools/level_preview/picture/plot.h"
#include "tools/level_preview/picture/plot_canvas.h"
#include "tools/level_preview/preview/histogram.h"

namespace level_preview {
namespace {

// Floor division for possibly negative numerators; `d` > 0.
std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
  const std::int64_t q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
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

constexpr Colour kPaper{1.0, 1.0, 1.0};
constexpr Colour kBefore{0.298, 0.447, 0.690};
constexpr Colour kAfter{0.867, 0.518, 0.322};
constexpr Colour kInk{0.15, 0.15, 0.15};
constexpr Colour kMuted{0.40, 0.40, 0.40};
constexpr Colour kGrid{0.88, 0.88, 0.88};

// The font size at most `size` at which `text` is no wider than `width`.
double FittingSize(Canvas& canvas, const std::string& text, double size, double width) {
  const double advance = canvas.TextWidth(text, {size});
  return advance > width ? size * width / advance : size;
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
    return left +
           (level - static_cast<double>(first)) / static_cast<double>(end - first) * (right - left);
  }
};

}  // namespace

void DrawPlot(Canvas& canvas, const Distribution& distribution, const PlotContent& content) {
  constexpr double kWidth = kPlotWidth;
  constexpr double kHeight = kPlotHeight;
  constexpr double kLeft = 95, kRight = kWidth - 30, kTop = 120, kBottom = kHeight - 80;

  canvas.FillRect(0, 0, kWidth, kHeight, kPaper);
  if (distribution.rows.empty()) throw std::invalid_argument("no levels to draw");

  const Histogram histogram = MakeHistogram(distribution, 80, content.align_bins_to);
  // The axis spans whole bins, so that a bin the levels fill only in part (the one below MinLevel
  // at level 1, the last one) gets bars as wide as the others. No level below 1 is labelled, since
  // creatures' levels start there, unless the levels themselves go lower.
  const std::int64_t lowest = distribution.rows.front().level;
  const std::int64_t axis_floor = std::min<std::int64_t>(lowest, 1);
  XAxis x{kLeft + 8, kRight - 8, histogram.bins.front().first, histogram.bins.back().last + 1};
  // A handful of levels would make bars as wide as the plot: show at least enough levels around
  // them for cells of kWidestCell pixels, without leaving the int32 range or going below the floor.
  constexpr double kWidestCell = 60;
  const auto shown = static_cast<std::int64_t>(std::ceil((x.right - x.left) / kWidestCell));
  if (x.end - x.first < shown) {
    constexpr std::int64_t kEnd = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    const std::int64_t first = std::max(axis_floor, x.first - (shown - (x.end - x.first)) / 2);
    x.end = std::min(kEnd, first + shown);
    x.first = std::max(axis_floor, x.end - shown);
  }

  double largest = 0.0;
  for (const Bin& bin : histogram.bins) {
    largest = std::max({largest, PercentPerLevel(bin.before, bin.covered),
                        PercentPerLevel(bin.after, bin.covered)});
  }
  const double y_step = NiceStep(std::max(largest, 1e-12) / 6.0);
  // The top tick's number: a few steps at most, as NiceStep gives at least a sixth of `largest`.
  const int top_tick = static_cast<int>(std::ceil(largest / y_step - 1e-9));
  const double y_max = top_tick * y_step;
  const auto y_at = [&](double percent) { return kBottom - percent / y_max * (kBottom - kTop); };

  // Title, subtitle and legend.
  const PlotText& text = content.text;
  canvas.Text(text.title, kLeft, 40, Align::kLeft, {22, true}, kInk);
  canvas.Text(text.subtitle, kLeft, 68, Align::kLeft,
              {FittingSize(canvas, text.subtitle, 14, kRight - kLeft)}, kMuted);
  const struct {
    Colour colour;
    std::string label;
  } legend[] = {{kBefore, kBeforeIs}, {kAfter, "after: with the plugin"}};
  double legend_x = kLeft;
  for (const auto& item : legend) {
    canvas.FillRect(legend_x, 84, 16, 16, item.colour);
    canvas.Text(item.label, legend_x + 24, 98, Align::kLeft, {14}, kInk);
    legend_x += 24 + canvas.TextWidth(item.label, {14}) + 32;
  }

  // Horizontal grid and y ticks.
  for (int tick = 0; tick <= top_tick; ++tick) {
    const double value = tick * y_step;
    const double y = std::round(y_at(value)) + 0.5;
    canvas.Line(kLeft, y, kRight, y, kGrid);
    canvas.Line(kLeft - 5, y, kLeft, y, kInk);
    canvas.Text(PercentLabel(value, y_step), kLeft - 9, y + 4.5, Align::kRight, {13}, kInk);
  }

  // Bars: in each bin the share before on the left, after on the right, within the axis. A
  // non-zero share is at least one pixel tall, so no reachable level disappears.
  for (const Bin& bin : histogram.bins) {
    const double x0 = x.at(static_cast<double>(std::max(bin.first, x.first)));
    const double x1 = x.at(static_cast<double>(std::min(bin.last + 1, x.end)));
    if (x1 <= x0) continue;
    const double pad = (x1 - x0) >= 6 ? (x1 - x0) * 0.12 : 0.0;
    const double bar = (x1 - x0 - 2 * pad) / 2;
    const std::uint64_t counts[] = {bin.before, bin.after};
    const Colour colours[] = {kBefore, kAfter};
    for (int i = 0; i < 2; ++i) {
      if (counts[i] == 0) continue;
      const double height = std::max(1.0, kBottom - y_at(PercentPerLevel(counts[i], bin.covered)));
      canvas.FillRect(x0 + pad + i * bar, kBottom - height, bar, height, colours[i]);
    }
  }

  // The marked levels: dashed lines on an edge of their cells, labels beside them where there is
  // room, a row lower when they would overlap a label already placed.
  constexpr Font kMarkerFont{12};
  std::vector<std::pair<double, double>> placed;  // the labels' horizontal extents, first row
  for (const PlotMarker& marker : content.markers) {
    const std::int64_t edge = std::int64_t{marker.level} + (marker.right_edge ? 1 : 0);
    if (edge < x.first || edge > x.end) continue;
    const double mx = std::round(x.at(static_cast<double>(edge))) + 0.5;
    canvas.Line(mx, kTop - 6, mx, kBottom, kMuted, true);
    const double width = canvas.TextWidth(marker.label, kMarkerFont);
    // MinLevel's label reads to the right of its line, MaxLevel's to the left, when they fit.
    bool to_right = !marker.right_edge;
    if (to_right && mx + 6 + width > kRight) to_right = false;
    if (!to_right && mx - 6 - width < kLeft) to_right = true;
    const double label_left = to_right ? mx + 6 : mx - 6 - width;
    const bool overlaps = std::any_of(placed.begin(), placed.end(), [&](const auto& extent) {
      return label_left < extent.second + 4 && label_left + width + 4 > extent.first;
    });
    if (!overlaps) placed.emplace_back(label_left, label_left + width);
    canvas.Text(marker.label, to_right ? mx + 6 : mx - 6, overlaps ? kTop + 10 : kTop - 4,
                to_right ? Align::kLeft : Align::kRight, kMarkerFont, kMuted);
  }

  // Axes.
  canvas.Line(kLeft + 0.5, kTop, kLeft + 0.5, kBottom + 0.5, kInk);
  canvas.Line(kLeft + 0.5, kBottom + 0.5, kRight, kBottom + 0.5, kInk);

  // X ticks at round levels, centred on their cells; about ten of them at most. The first level
  // labelled is the axis's first from the floor on; it is labelled too unless a round one is
  // within 0.6 steps of it.
  const std::int64_t span = x.end - x.first;
  const std::int64_t x_step = std::max<std::int64_t>(NiceWidth((span + 9) / 10), histogram.width);
  const std::int64_t first_label = std::max(x.first, axis_floor);
  const std::int64_t first_round = FloorDiv(first_label + x_step - 1, x_step) * x_step;
  // A long label at the right end moves left as far as it must to stay inside the picture.
  const auto tick = [&](std::int64_t level) {
    const double tx = std::round(x.at(static_cast<double>(level) + 0.5)) + 0.5;
    canvas.Line(tx, kBottom + 0.5, tx, kBottom + 6, kInk);
    const std::string label = fmt::format("{}", level);
    const double half = canvas.TextWidth(label, {13}) / 2;
    canvas.Text(label, std::min(tx, kWidth - 4 - half), kBottom + 22, Align::kCentre, {13}, kInk);
  };
  if ((first_round - first_label) * 5 >= x_step * 3) tick(first_label);
  for (std::int64_t level = first_round; level < x.end; level += x_step) tick(level);

  // Axis titles.
  const std::string x_title =
      histogram.width == 1
          ? "base level"
          : fmt::format("base level (each bar: the mean over {} levels)", histogram.width);
  canvas.Text(x_title, (kLeft + kRight) / 2, kHeight - 28, Align::kCentre, {15}, kInk);
  const std::string y_title =
      histogram.width == 1 ? "share of creatures (%)" : "share of creatures per level (%)";
  canvas.Text(y_title, 30, (kTop + kBottom) / 2, Align::kCentre, {15}, kInk, true);
}

}  // namespace level_preview
