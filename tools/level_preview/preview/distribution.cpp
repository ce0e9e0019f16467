// Exact enumeration of the game's roll and of the plugin's adjustment over every draw value.
#include "tools/level_preview/preview/distribution.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "core/base_level_adjustment.h"
#include "core/entry_ceiling.h"
#include "sim/game/roll_model.h"

namespace level_preview {
namespace {

using Quillomarvence::LevelParameterSet;

constexpr int kDrawValues = sim::kDrawCount;  // 32768 values of one draw
constexpr std::uint64_t kValues = static_cast<std::uint64_t>(kDrawValues);
static_assert(kValues * kValues == kDrawPairs);

bool ByLevel(const LevelCount& a, const LevelCount& b) { return a.level < b.level; }

// Adds up, in place, the counts of equal neighbours of a list sorted by level, dropping zero
// counts.
void AddUpSorted(std::vector<LevelCount>& counts) {
  std::size_t kept = 0;
  for (const LevelCount& c : counts) {
    if (c.count == 0) continue;
    if (kept > 0 && counts[kept - 1].level == c.level) {
      counts[kept - 1].count += c.count;
    } else {
      counts[kept++] = c;
    }
  }
  counts.resize(kept);
}

// Sorts by level and adds up the counts of equal levels, dropping zero counts.
std::vector<LevelCount> Coalesce(std::vector<LevelCount> counts) {
  std::sort(counts.begin(), counts.end(), ByLevel);
  AddUpSorted(counts);
  return counts;
}

// Merges the sorted neighbours rows[first, middle) and rows[middle, last) in place, copying only
// the shorter of the two aside into `spare`.
void MergeNeighbours(std::vector<LevelRow>& rows, std::size_t first, std::size_t middle,
                     std::size_t last, std::vector<LevelRow>& spare) {
  if (first == middle || middle == last || rows[middle - 1].level <= rows[middle].level) return;
  LevelRow* const data = rows.data();
  const auto below = [](const LevelRow& a, const LevelRow& b) { return a.level < b.level; };
  if (middle - first <= last - middle) {
    // The left part aside; merging forward never overtakes the right part's unread rows.
    spare.assign(data + first, data + middle);
    const LevelRow* left = spare.data();
    const LevelRow* const left_end = left + spare.size();
    const LevelRow* right = data + middle;
    const LevelRow* const right_end = data + last;
    LevelRow* out = data + first;
    while (left != left_end) {
      *out++ = (right != right_end && below(*right, *left)) ? *right++ : *left++;
    }
  } else {
    // The right part aside; merging backward never overtakes the left part's unread rows.
    spare.assign(data + middle, data + last);
    const LevelRow* const left_begin = data + first;
    const LevelRow* left = data + middle;
    const LevelRow* right = spare.data() + spare.size();
    LevelRow* out = data + last;
    while (right != spare.data()) {
      *--out = (left != left_begin && below(*(right - 1), *(left - 1))) ? *--left : *--right;
    }
  }
}

// Sorts `rows`, made of consecutive chunks that start at the offsets in `starts`, by merging
// neighbouring chunks pairwise: each chunk is usually sorted already (an entry's levels rise with
// its draw), and chunks that follow each other in order are not touched at all. At most half of
// the rows are copied aside at any time.
void SortChunks(std::vector<LevelRow>& rows, std::vector<std::size_t> starts) {
  const auto at = [&](std::size_t i) { return rows.begin() + static_cast<std::ptrdiff_t>(i); };
  const auto below = [](const LevelRow& a, const LevelRow& b) { return a.level < b.level; };
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : rows.size();
    if (!std::is_sorted(at(starts[i]), at(end), below)) std::sort(at(starts[i]), at(end), below);
  }
  std::vector<LevelRow> spare;
  while (starts.size() > 1) {
    std::vector<std::size_t> merged;
    for (std::size_t i = 0; i < starts.size(); i += 2) {
      merged.push_back(starts[i]);
      const std::size_t middle = i + 1 < starts.size() ? starts[i + 1] : rows.size();
      const std::size_t end = i + 2 < starts.size() ? starts[i + 2] : rows.size();
      MergeNeighbours(rows, starts[i], middle, end, spare);
    }
    starts = std::move(merged);
  }
}

// Adds up, in place, the `before` of equal neighbours of rows sorted by level.
void AddUpSortedRows(std::vector<LevelRow>& rows) {
  std::size_t kept = 0;
  for (const LevelRow& row : rows) {
    if (kept > 0 && rows[kept - 1].level == row.level) {
      rows[kept - 1].before += row.before;
    } else {
      rows[kept++] = row;
    }
  }
  rows.resize(kept);
}

// AdjustBaseLevel with the draws `first` and then `second`, reporting how many it took.
struct ScriptedResult {
  std::int32_t level;
  int draws;
};

ScriptedResult AdjustWithDraws(std::int32_t rolled, std::int32_t ceiling,
                               const LevelParameterSet& params, int first, int second) {
  int draws = 0;
  const std::int32_t level = Quillomarvence::AdjustBaseLevel(rolled, ceiling, params, [&]() {
    ++draws;
    if (draws > 2) throw std::logic_error("AdjustBaseLevel drew more than two numbers");
    return draws == 1 ? first : second;
  });
  return {level, draws};
}

}  // namespace

// Hands `emit(value, draws)` each run of equal values of `f` over the draws 0..32767, in order.
// `f` never decreases as the draw grows (the game's pick and level functions promise that), so
// equal values are contiguous and a run's end is found by galloping and then bisecting: a run of
// n draws costs O(log n) calls instead of n, and a run of one draw no more than one extra call.
template <typename F, typename Emit>
void ForEachRun(F&& f, Emit&& emit) {
  int start = 0;
  auto value = f(start);
  while (start < kDrawValues) {
    int low = start;         // f(low) == value
    int high = kDrawValues;  // the first draw past the run, once found
    auto next = value;       // f(high), when high < kDrawValues
    for (int step = 1; low + step < kDrawValues; step *= 2) {
      const auto probe = f(low + step);
      if (probe != value) {
        high = low + step;
        next = probe;
        break;
      }
      low += step;
    }
    while (high - low > 1) {
      const int mid = low + (high - low) / 2;
      const auto probe = f(mid);
      if (probe == value) {
        low = mid;
      } else {
        high = mid;
        next = probe;
      }
    }
    emit(value, static_cast<std::uint64_t>(high - start));
    start = high;
    value = next;
  }
}

namespace {

// The game's roll counted out of kDrawPairs into `rows` (each row's `before`; `after` 0), sorted by
// level, one row per level. `spare_rows` more rows are reserved at the end for the caller.
void GameRollInto(std::span<const FDinoBaseLevelWeightEntry> entries, std::vector<LevelRow>& rows,
                  std::size_t spare_rows) {
  rows.clear();
  if (entries.empty()) {
    rows.reserve(1 + spare_rows);
    rows.push_back({sim::kLevelWithoutEntries, kDrawPairs, 0});
    return;
  }

  // The level draw's meaning depends only on the picked entry, so the pick draws are grouped by
  // entry first: O(entries x 32768) work instead of 32768 x 32768.
  std::vector<std::uint64_t> picked(entries.size(), 0);
  ForEachRun([&](int draw) { return sim::PickEntry(entries, draw); },
             [&](std::size_t entry, std::uint64_t draws) { picked[entry] += draws; });

  // The runs are counted first (a small part of the cost of producing them), so the rows are
  // allocated once at their final size, with room for the caller's rows: the list never grows
  // by copying, and its memory is that of the distribution alone.
  const auto level_of = [&](std::size_t entry) {
    return [&entries, entry](int draw) { return sim::LevelWithin(entries[entry], draw); };
  };
  std::size_t runs = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (picked[i] != 0) ForEachRun(level_of(i), [&](std::int32_t, std::uint64_t) { ++runs; });
  }
  rows.reserve(runs + spare_rows);
  std::vector<std::size_t> chunk_starts;  // where each picked entry's levels begin in `rows`
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (picked[i] == 0) continue;
    chunk_starts.push_back(rows.size());
    // Consecutive level draws that give the same level are counted as one run.
    ForEachRun(level_of(i), [&](std::int32_t level, std::uint64_t draws) {
      rows.push_back({level, draws * picked[i], 0});
    });
  }
  SortChunks(rows, std::move(chunk_starts));
  AddUpSortedRows(rows);
}

}  // namespace

std::vector<LevelCount> GameRollCounts(std::span<const FDinoBaseLevelWeightEntry> entries) {
  std::vector<LevelRow> rows;
  GameRollInto(entries, rows, 0);
  std::vector<LevelCount> counts;
  counts.reserve(rows.size());
  for (const LevelRow& row : rows) counts.push_back({row.level, row.before});
  return counts;
}

// Why a single representative rolled level is exact for all of them: AdjustBaseLevel reads the
// rolled level only to compare it with MinLevel and to return it when the chance test fails.
// Below MinLevel the comparison always goes the same way; the chance test reads only the first
// draw; the upper bound, the range and the second draw read only the ceiling and the parameters,
// never the first draw once the test has passed. So for every rolled level r below MinLevel and
// every pair of draws (a, b):
//   - the first draws that keep r are the same set K, whatever r is;
//   - a first draw outside K that ends the call after one draw gives a level that depends on
//     neither r nor b;
//   - a first draw outside K that asks for a second draw gives G(b), one function of b that is the
//     same for every such first draw.
// Running AdjustBaseLevel for one r and every a, then for one such a and every b, therefore counts
// every (r, a, b) combination exactly, with 2 x 32768 calls instead of 32768^2 per rolled level.
AdjustmentOutcomes AdjustmentFor(std::int32_t ceiling, const LevelParameterSet& params) {
  AdjustmentOutcomes outcomes;
  if (params.MinLevel == std::numeric_limits<std::int32_t>::min()) {
    outcomes.kept = kDrawPairs;  // no level lies below MinLevel
    return outcomes;
  }
  const std::int32_t rolled = params.MinLevel - 1;

  std::uint64_t kept_first = 0;
  std::vector<LevelCount> one_draw;  // first draws that return a fixed level with no second draw
  std::uint64_t two_draw_firsts = 0;
  int two_draw_first = -1;
  for (int first = 0; first < kDrawValues; ++first) {
    const ScriptedResult r = AdjustWithDraws(rolled, ceiling, params, first, 0);
    if (r.draws == 0) throw std::logic_error("AdjustBaseLevel drew nothing below MinLevel");
    if (r.draws == 1 && r.level == rolled) {
      ++kept_first;
    } else if (r.draws == 1) {
      one_draw.push_back({r.level, kValues});  // each of the 32768 unmade second draws
    } else {
      ++two_draw_firsts;
      two_draw_first = first;
    }
  }

  std::vector<LevelCount> replaced = std::move(one_draw);
  if (two_draw_firsts > 0) {
    for (int second = 0; second < kDrawValues; ++second) {
      const ScriptedResult r = AdjustWithDraws(rolled, ceiling, params, two_draw_first, second);
      if (r.draws != 2) throw std::logic_error("AdjustBaseLevel changed its number of draws");
      replaced.push_back({r.level, two_draw_firsts});
    }
  }
  outcomes.kept = kept_first * kValues;
  outcomes.replaced = Coalesce(std::move(replaced));
  return outcomes;
}

Distribution ComputeDistribution(std::span<const FDinoBaseLevelWeightEntry> entries,
                                 const LevelParameterSet& params) {
  // EntryCeiling takes an int32 count, as the creature's list has.
  if (entries.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("too many level-weight entries");
  }
  const std::int32_t ceiling =
      Quillomarvence::EntryCeiling(entries.data(), static_cast<std::int32_t>(entries.size()));
  const AdjustmentOutcomes adjustment = AdjustmentFor(ceiling, params);
  const std::vector<LevelCount>& replaced = adjustment.replaced;

  // The game's counts become the rows in place, with room left for the replacement levels, so
  // the distribution is held once and no second list of the same length is built.
  Distribution result;
  std::vector<LevelRow>& rows = result.rows;
  GameRollInto(entries, rows, replaced.size());

  // Counts out of kCombinations: a game combination times a plugin combination. No product or sum
  // exceeds kCombinations = 2^60, so uint64 holds them all.
  std::uint64_t below = 0;  // game combinations below MinLevel
  std::uint64_t raised = 0;
  for (LevelRow& row : rows) {
    const std::uint64_t game = row.before;
    const bool is_below = row.level < params.MinLevel;
    row.before = game * kDrawPairs;
    row.after = game * (is_below ? adjustment.kept : kDrawPairs);
    if (is_below) {
      below += game;
      raised += game * RaisingCombinations(adjustment);
    }
  }

  // Merges the replacement levels in from the back. A level both rolled and given as a
  // replacement shares one row; when it lies below MinLevel (possible only when a huge range
  // wraps around) the replacement changed nothing for that roll.
  if (below != 0 && !replaced.empty()) {
    const auto by_level = [](const LevelRow& row, std::int32_t level) { return row.level < level; };
    std::size_t shared = 0;
    for (const LevelCount& r : replaced) {
      const auto match = std::lower_bound(rows.begin(), rows.end(), r.level, by_level);
      if (match != rows.end() && match->level == r.level) ++shared;
    }
    std::size_t old_row = rows.size();
    std::size_t next = replaced.size();
    rows.resize(rows.size() + replaced.size() - shared);
    std::size_t out = rows.size();
    while (next > 0) {
      const LevelCount& r = replaced[next - 1];
      if (old_row > 0 && rows[old_row - 1].level > r.level) {
        rows[--out] = rows[--old_row];
        continue;
      }
      if (old_row > 0 && rows[old_row - 1].level == r.level) {
        LevelRow row = rows[--old_row];
        row.after += below * r.count;
        if (r.level < params.MinLevel) raised -= row.before / kDrawPairs * r.count;
        rows[--out] = row;
      } else {
        rows[--out] = {r.level, 0, below * r.count};
      }
      --next;
    }
    // The rows before the lowest replacement level are where they were.
  }
  for (const LevelRow& row : rows) {
    result.level_sum_before += static_cast<Int128>(row.level) * static_cast<Int128>(row.before);
    result.level_sum_after += static_cast<Int128>(row.level) * static_cast<Int128>(row.after);
  }
  result.raised = raised;
  return result;
}

AtLeastCounts CountAtLeast(const Distribution& distribution, std::int32_t level) {
  const auto from =
      std::lower_bound(distribution.rows.begin(), distribution.rows.end(), level,
                       [](const LevelRow& row, std::int32_t l) { return row.level < l; });
  AtLeastCounts counts;
  for (auto row = from; row != distribution.rows.end(); ++row) {
    counts.before += row->before;
    counts.after += row->after;
  }
  return counts;
}

}  // namespace level_preview
