// Grouping a distribution's levels into the histogram's bins: the part of the picture that needs
// no drawing library.
#include "tools/level_preview/preview/histogram.h"

#include <algorithm>
#include <stdexcept>

namespace level_preview {

std::int64_t NiceWidth(std::int64_t minimum) {
  for (std::int64_t decade = 1;; decade *= 10) {
    for (const std::int64_t step : {1, 2, 5}) {
      if (step * decade >= minimum) return step * decade;
    }
  }
}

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

}  // namespace level_preview
