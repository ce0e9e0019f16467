// Grouping a distribution's levels into the histogram's bins, the bars the plot draws.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/level_preview/preview/distribution.h"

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

}  // namespace level_preview
