// Cost of level-preview's exact distribution and of its report for a creature with 100
// level-weight entries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <vector>

#include "core/level_parameters.h"
#include "tools/level_preview/preview/distribution.h"
#include "tools/level_preview/preview/report.h"

namespace {

// 100 entries of mixed weights. Narrow: bounds within 1..250, as creatures usually have. Wide:
// every entry spans a million levels, so each yields 32768 distinct levels and the game's roll has
// about 3.3 million of them, the most the level draws allow.
std::vector<FDinoBaseLevelWeightEntry> HundredEntries(bool wide) {
  std::vector<FDinoBaseLevelWeightEntry> entries;
  for (int i = 0; i < 100; ++i) {
    const float weight = static_cast<float>(i % 7 + 1) * 0.5f;
    const float lower = wide ? static_cast<float>(i) * 1.0e6f : static_cast<float>(1 + i);
    const float upper = wide ? lower + 1.0e6f : static_cast<float>(10 + (i * 37) % 240);
    entries.push_back({weight, lower, upper});
  }
  return entries;
}

void BM_Preview100Entries(benchmark::State& state) {
  const bool wide = state.range(0) != 0;
  const std::vector<FDinoBaseLevelWeightEntry> entries = HundredEntries(wide);
  const Quillomarvence::LevelParameterSet params{0.5f, 30, 150};
  for (auto _ : state) {
    level_preview::Distribution d = level_preview::ComputeDistribution(entries, params);
    benchmark::DoNotOptimize(d);
  }
  state.SetLabel(wide ? "wide" : "narrow");
}
BENCHMARK(BM_Preview100Entries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Counts what is written to it and keeps nothing, as /dev/null would.
class CountingBuffer : public std::streambuf {
 public:
  std::uint64_t bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override {
    bytes += static_cast<std::uint64_t>(count);
    return count;
  }
  int_type overflow(int_type c) override {
    ++bytes;
    return c;
  }
};

// The report of a computed distribution, written to a stream that discards it.
void BM_Report100Entries(benchmark::State& state) {
  const bool wide = state.range(0) != 0;
  const std::vector<FDinoBaseLevelWeightEntry> entries = HundredEntries(wide);
  const Quillomarvence::LevelParameterSet params{0.5f, 30, 150};
  const level_preview::Distribution d = level_preview::ComputeDistribution(entries, params);
  CountingBuffer buffer;
  std::ostream out(&buffer);
  for (auto _ : state) level_preview::WriteReport(out, d, params, entries);
  state.SetBytesProcessed(static_cast<std::int64_t>(buffer.bytes));
  state.SetLabel(wide ? "wide" : "narrow");
}
BENCHMARK(BM_Report100Entries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
