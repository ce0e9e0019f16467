// Exact enumeration of the game's roll and of the plugin's adjustment over every draw value.
#include "tools/level_preview/distribution.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "core/base_level_roll.h"
#include "sim/game/base_level_roll.h"

namespace level_preview {
namespace {

using Quillomarvence::LevelParameterSet;

constexpr int kDrawValues = sim::kDrawCount;  // 32768 values of one draw
constexpr std::uint64_t kValues = static_cast<std::uint64_t>(kDrawValues);
static_assert(kValues * kValues == kDrawPairs);

bool ByLevel(const LevelCount& a, const LevelCount& b) { return a.level < b.level; }

// Adds up, in place, the counts of equal neighbours of a list sorted by level, dropping zero counts.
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

// Sorts `counts`, made of consecutive chunks that start at the offsets in `starts`, by merging the
// chunks pairwise through one buffer: each chunk is usually sorted already (an entry's levels rise
// with its draw), which makes this much cheaper than sorting the whole list.
void SortChunks(std::vector<LevelCount>& counts, std::vector<std::size_t> starts) {
  const auto at = [](std::vector<LevelCount>& v, std::size_t i) {
    return v.begin() + static_cast<std::ptrdiff_t>(i);
  };
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : counts.size();
    if (!std::is_sorted(at(counts, starts[i]), at(counts, end), ByLevel)) {
      std::sort(at(counts, starts[i]), at(counts, end), ByLevel);
    }
  }
  std::vector<LevelCount> buffer(counts.size());
  while (starts.size() > 1) {
    std::vector<std::size_t> merged;
    for (std::size_t i = 0; i < starts.size(); i += 2) {
      merged.push_back(starts[i]);
      const std::size_t middle = i + 1 < starts.size() ? starts[i + 1] : counts.size();
      const std::size_t end = i + 2 < starts.size() ? starts[i + 2] : counts.size();
      std::merge(at(counts, starts[i]), at(counts, middle), at(counts, middle), at(counts, end),
                 at(buffer, starts[i]), ByLevel);
    }
    counts.swap(buffer);
    starts = std::move(merged);
  }
}

// AdjustBaseLevel with the draws `first` and then `second`, reporting how many it took.
struct ScriptedResult {
  std::int32_t level;
  int draws;
};

ScriptedResult AdjustWithDraws(std::int32_t rolled, std::int32_t ceiling, const LevelParameterSet& params,
                               int first, int second) {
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
    int low = start;          // f(low) == value
    int high = kDrawValues;   // the first draw past the run, once found
    auto next = value;        // f(high), when high < kDrawValues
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

std::vector<LevelCount> GameRollCounts(std::span<const FDinoBaseLevelWeightEntry> entries) {
  if (entries.empty()) return {{sim::kLevelWithoutEntries, kDrawPairs}};

  // The level draw's meaning depends only on the picked entry, so the pick draws are grouped by
  // entry first: O(entries x 32768) work instead of 32768 x 32768.
  std::vector<std::uint64_t> picked(entries.size(), 0);
  ForEachRun([&](int draw) { return sim::PickEntry(entries, draw); },
             [&](std::size_t entry, std::uint64_t draws) { picked[entry] += draws; });

  // At most 32768 runs per picked entry; reserving that (up to a bound, so that thousands of
  // entries do not reserve gigabytes) saves the copies of a growing list.
  const auto picked_entries = static_cast<std::size_t>(
      std::count_if(picked.begin(), picked.end(), [](std::uint64_t n) { return n > 0; }));
  std::vector<LevelCount> counts;
  counts.reserve(std::min(picked_entries * kDrawValues, std::size_t{1} << 22));
  std::vector<std::size_t> chunk_starts;  // where each picked entry's levels begin in `counts`
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (picked[i] == 0) continue;
    chunk_starts.push_back(counts.size());
    // Consecutive level draws that give the same level are counted as one run.
    ForEachRun([&](int draw) { return sim::LevelWithin(entries[i], draw); },
               [&](std::int32_t level, std::uint64_t draws) { counts.push_back({level, draws * picked[i]}); });
  }
  SortChunks(counts, std::move(chunk_starts));
  AddUpSorted(counts);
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
  const std::vector<LevelCount> game = GameRollCounts(entries);
  const std::int32_t ceiling =
      Quillomarvence::EntryCeiling(entries.data(), static_cast<std::int32_t>(entries.size()));
  const AdjustmentOutcomes adjustment = AdjustmentFor(ceiling, params);

  // Counts out of kCombinations: a game combination times a plugin combination. No product or sum
  // exceeds kCombinations = 2^60, so uint64 holds them all.
  std::uint64_t below = 0;  // game combinations below MinLevel
  std::uint64_t raised = 0;
  for (const LevelCount& g : game) {
    if (g.level >= params.MinLevel) break;
    below += g.count;
    raised += g.count * (kDrawPairs - adjustment.kept);
  }

  // Both lists are sorted by level: merge them into the rows.
  Distribution result;
  result.rows.reserve(game.size() + adjustment.replaced.size());
  const auto add = [&](std::int32_t level, std::uint64_t before, std::uint64_t after) {
    if (!result.rows.empty() && result.rows.back().level == level) {
      result.rows.back().before += before;
      result.rows.back().after += after;
    } else {
      result.rows.push_back({level, before, after});
    }
  };
  auto g = game.begin();
  auto r = adjustment.replaced.begin();
  while (g != game.end() || r != adjustment.replaced.end()) {
    if (r == adjustment.replaced.end() || (g != game.end() && g->level <= r->level)) {
      const std::uint64_t kept = g->level >= params.MinLevel ? kDrawPairs : adjustment.kept;
      add(g->level, g->count * kDrawPairs, g->count * kept);
      ++g;
    } else {
      add(r->level, 0, below * r->count);
      // A replacement that happens to equal the rolled level (possible only when a huge range
      // wraps around) changed nothing for that roll. Equal levels come from `game` first.
      if (r->level < params.MinLevel && !result.rows.empty() && result.rows.back().level == r->level &&
          result.rows.back().before != 0) {
        raised -= result.rows.back().before / kDrawPairs * r->count;
      }
      ++r;
    }
  }
  std::erase_if(result.rows, [](const LevelRow& row) { return row.before == 0 && row.after == 0; });
  for (const LevelRow& row : result.rows) {
    result.level_sum_before += static_cast<Int128>(row.level) * static_cast<Int128>(row.before);
    result.level_sum_after += static_cast<Int128>(row.level) * static_cast<Int128>(row.after);
  }
  result.raised = raised;
  return result;
}

}  // namespace level_preview
