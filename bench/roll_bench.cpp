// Cost per call of the game's base-level roll, unhooked and hooked, of the detour alone, and of
// the least work the detour must do (the floor). After the run it prints detour/floor, the rule
// as written over the plugin's pass, and the member lookup over building its name alone.
//
// Ratios from one run, fastest of interleaved repetitions:
//   roll_bench --benchmark_filter='DetourAlone|Floor|Ceiling|Member' --benchmark_repetitions=20
//              --benchmark_enable_random_interleaving=true --benchmark_min_time=0.05
// Instructions per call: run one case under LD_BIND_NOW=1 valgrind --tool=callgrind (e.g.
// --benchmark_filter='BM_DetourAlone/entries:100/path:2$') and divide the detour's inclusive
// count by its calls (callgrind_annotate --inclusive=yes --tree=caller).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base_level_adjustment.h"
#include "core/base_level_hook.h"
#include "core/entry_ceiling.h"
#include "core/level_parameters.h"
#include "host/ark_api.h"
#include "host/game_types.h"
#include "sim/game/creature.h"
#include "sim/game/game_symbols.h"
#include "sim/host/host.h"

namespace {

using Quillomarvence::LevelParameters;
using Quillomarvence::LevelParameterSet;

// The three paths through the adjustment. Entries top out below 1000, so a MinLevel of a million
// puts every game roll below it.
enum Path : int { kAtOrAboveMin = 0, kChanceFails = 1, kRaised = 2 };

LevelParameterSet ParamsFor(Path path) {
  switch (path) {
    case kAtOrAboveMin:
      return {1.0f, std::numeric_limits<std::int32_t>::min(), 150};
    case kChanceFails:
      return {0.0f, 1'000'000, 2'000'000};
    case kRaised:
      return {1.0f, 1'000'000, 2'000'000};
  }
  return {};
}

const char* PathName(Path path) {
  switch (path) {
    case kAtOrAboveMin:
      return "at_or_above_min";
    case kChanceFails:
      return "chance_fails";
    case kRaised:
      return "raised";
  }
  return "";
}

std::vector<FDinoBaseLevelWeightEntry> Entries(std::int64_t count) {
  std::vector<FDinoBaseLevelWeightEntry> entries;
  for (std::int64_t i = 0; i < count; ++i) {
    const auto f = static_cast<float>(i);
    entries.push_back({1.0f + f, 1.0f + 5.0f * f, 10.0f + 5.0f * f});
  }
  return entries;
}

// The fastest of a run's repetitions, reported beside the mean and median: the ratio tables use it.
double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// Installs the plugin's hook for one benchmark and takes it away again.
class ScopedHook {
 public:
  ScopedHook() { Quillomarvence::InstallBaseLevelHook(); }
  ~ScopedHook() { Quillomarvence::RemoveBaseLevelHook(); }
  ScopedHook(const ScopedHook&) = delete;
  ScopedHook& operator=(const ScopedHook&) = delete;
};

void BM_GameRollUnhooked(benchmark::State& state) {
  const auto entries = Entries(state.range(0));
  APrimalDinoCharacter dino(entries);
  for (auto _ : state) benchmark::DoNotOptimize(sim::RollBaseLevel(dino, 1.0f));
}
BENCHMARK(BM_GameRollUnhooked)->ArgName("entries")->Arg(0)->Arg(10)->Arg(100);

void BM_GameRollHooked(benchmark::State& state) {
  const auto entries = Entries(state.range(0));
  const auto path = static_cast<Path>(state.range(1));
  APrimalDinoCharacter dino(entries);
  const LevelParameterSet saved = LevelParameters.Load();
  LevelParameters.Store(ParamsFor(path));
  ScopedHook hook;
  for (auto _ : state) benchmark::DoNotOptimize(sim::RollBaseLevel(dino, 1.0f));
  LevelParameters.Store(saved);
  state.SetLabel(PathName(path));
}
BENCHMARK(BM_GameRollHooked)
    ->ArgNames({"entries", "path"})
    ->ArgsProduct({{0, 10, 100}, {kAtOrAboveMin, kChanceFails, kRaised}});

// The game's roll replaced by a constant, so only the detour's own work is timed: the member
// lookup, the pass over the entries and the adjustment.
int ConstantRoll(APrimalDinoCharacter* /*dino*/, float /*value*/) { return 5; }

// The parameters of one path and the constant roll in the slot for one benchmark, and the values
// before it put back afterwards.
class ConstantRollSetup {
 public:
  explicit ConstantRollSetup(Path path)
      : saved_(LevelParameters.Load()), saved_slot_(Quillomarvence::GameGetRandomBaseLevel) {
    LevelParameters.Store(ParamsFor(path));
    Quillomarvence::GameGetRandomBaseLevel = &ConstantRoll;
  }
  ~ConstantRollSetup() {
    Quillomarvence::GameGetRandomBaseLevel = saved_slot_;
    LevelParameters.Store(saved_);
  }
  ConstantRollSetup(const ConstantRollSetup&) = delete;
  ConstantRollSetup& operator=(const ConstantRollSetup&) = delete;

 private:
  LevelParameterSet saved_;
  Game::GetRandomBaseLevelFn saved_slot_;
};

void BM_DetourAlone(benchmark::State& state) {
  const auto entries = Entries(state.range(0));
  const auto path = static_cast<Path>(state.range(1));
  APrimalDinoCharacter dino(entries);
  const ConstantRollSetup setup(path);
  for (auto _ : state)
    benchmark::DoNotOptimize(Quillomarvence::GetRandomBaseLevelDetour(&dino, 1.0f));
  state.SetLabel(PathName(path));
}
BENCHMARK(BM_DetourAlone)
    ->ArgNames({"entries", "path"})
    ->ArgsProduct({{0, 10, 100}, {kAtOrAboveMin, kChanceFails, kRaised}})
    ->ComputeStatistics("min", Fastest);

// The least work of one detour call: the member name's text built and freed, a lookup that
// checks only that one name (and the object), the pass over the entries, the game's roll through
// the slot, and draws of the same generator inlined into the caller.
const std::uint64_t kEntriesOffset = sim::WeightEntriesOffset();

[[gnu::noinline]] std::uint64_t BestCaseLookup(const void* object, const std::string& name) {
  constexpr std::string_view kName = sim::kWeightEntriesName;
  if (object == nullptr || name.size() != kName.size() ||
      std::memcmp(name.data(), kName.data(), kName.size()) != 0) {
    throw std::logic_error("BestCaseLookup: not the entries of a creature");
  }
  return reinterpret_cast<std::uintptr_t>(object) + kEntriesOffset;
}

// The host's generator, its state in this program instead, so the compiler inlines the draws.
thread_local std::uint32_t floor_rand_state = 1;

int InlineRand() {
  floor_rand_state = floor_rand_state * 214013u + 2531011u;
  return static_cast<int>((floor_rand_state >> 16) & 0x7FFFu);
}

// Flattened like the detour, so the pass and the adjustment are inlined into it.
[[gnu::noinline, gnu::flatten]] int FloorRoll(APrimalDinoCharacter* dino, float value) {
  const std::uint64_t address = BestCaseLookup(dino, sim::kWeightEntriesName);
  const auto& entries = *reinterpret_cast<const TArray<FDinoBaseLevelWeightEntry>*>(address);
  const std::int32_t ceiling = Quillomarvence::EntryCeiling(entries.Data, entries.ArrayNum);
  const int rolled = Quillomarvence::GameGetRandomBaseLevel(dino, value);
  return Quillomarvence::AdjustBaseLevel(rolled, ceiling, LevelParameters.Load(), InlineRand);
}

void BM_Floor(benchmark::State& state) {
  const auto entries = Entries(state.range(0));
  const auto path = static_cast<Path>(state.range(1));
  APrimalDinoCharacter dino(entries);
  const ConstantRollSetup setup(path);
  for (auto _ : state) benchmark::DoNotOptimize(FloorRoll(&dino, 1.0f));
  state.SetLabel(PathName(path));
}
BENCHMARK(BM_Floor)
    ->ArgNames({"entries", "path"})
    ->ArgsProduct({{0, 10, 100}, {kAtOrAboveMin, kChanceFails, kRaised}})
    ->ComputeStatistics("min", Fastest);

// The ceiling's rule as written, one entry at a time: what the pass must equal.
std::int32_t SequentialCeiling(const FDinoBaseLevelWeightEntry* entries, std::int32_t count) {
  std::int32_t ceiling = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const float upper = entries[i].BaseLevelMaxRange;
    if (upper > static_cast<float>(ceiling)) ceiling = Quillomarvence::TruncateToInt32(upper);
  }
  return ceiling;
}

// The pass over the entries alone: the rule as written, and the plugin's pass.
void BM_SequentialCeiling(benchmark::State& state) {
  const auto entries = Entries(state.range(0));
  const auto* data = entries.data();
  const auto count = static_cast<std::int32_t>(entries.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(SequentialCeiling(data, count));
  }
}
BENCHMARK(BM_SequentialCeiling)
    ->ArgName("entries")
    ->Arg(10)
    ->Arg(100)
    ->ComputeStatistics("min", Fastest);

void BM_EntryCeiling(benchmark::State& state) {
  const auto entries = Entries(state.range(0));
  const auto* data = entries.data();
  const auto count = static_cast<std::int32_t>(entries.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(Quillomarvence::EntryCeiling(data, count));
  }
}
BENCHMARK(BM_EntryCeiling)
    ->ArgName("entries")
    ->Arg(10)
    ->Arg(100)
    ->ComputeStatistics("min", Fastest);

// The host's member lookup the detour makes on every call, name text included.
void BM_MemberLookup(benchmark::State& state) {
  APrimalDinoCharacter dino;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ArkApi::GetAddress(&dino, "APrimalDinoCharacter.DinoBaseLevelWeightEntries"));
  }
}
BENCHMARK(BM_MemberLookup)->ComputeStatistics("min", Fastest);

// The name's text alone, built and freed: the part of the lookup's cost that is the caller's.
void BM_MemberName(benchmark::State& state) {
  for (auto _ : state) {
    const std::string name("APrimalDinoCharacter.DinoBaseLevelWeightEntries");
    benchmark::DoNotOptimize(name.data());
  }
}
BENCHMARK(BM_MemberName)->ComputeStatistics("min", Fastest);

}  // namespace

// The console's report, keeping the fastest repetition of every run for the ratio tables.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool counted = run.run_type == Run::RT_Iteration || run.aggregate_name == "min";
      if (run.error_occurred || !counted) continue;
      const double time = run.GetAdjustedRealTime();
      const auto same = [&run](const Record& f) {
        return f.function == run.run_name.function_name && f.args == run.run_name.args;
      };
      const auto found = std::find_if(fastest_.begin(), fastest_.end(), same);
      if (found == fastest_.end()) {
        fastest_.push_back({run.run_name.function_name, run.run_name.args, run.report_label, time});
      } else {
        found->time = std::min(found->time, time);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints the time of every run of `numerator` over that of `denominator` with the same
  // arguments, if both ran, in the order of the arguments' values.
  void PrintRatios(const std::string& numerator, const std::string& denominator) const {
    std::vector<const Record*> rows;
    for (const Record& record : fastest_) {
      if (record.function == numerator) rows.push_back(&record);
    }
    std::sort(rows.begin(), rows.end(),
              [](const Record* a, const Record* b) { return Numbers(a->args) < Numbers(b->args); });
    bool header = false;
    for (const Record* top : rows) {
      const auto bottom = std::find_if(fastest_.begin(), fastest_.end(), [&](const Record& r) {
        return r.function == denominator && r.args == top->args;
      });
      if (bottom == fastest_.end() || !(bottom->time > 0)) continue;
      if (!header) {
        std::printf("\n%s / %s (fastest repetition of each):\n", numerator.c_str(),
                    denominator.c_str());
        header = true;
      }
      std::printf("  %-20s %-16s %5.2f\n", top->args.c_str(), top->label.c_str(),
                  top->time / bottom->time);
    }
  }

 private:
  struct Record {
    std::string function;
    std::string args;
    std::string label;
    double time;
  };
  // The argument values in "entries:10/path:2", in order.
  static std::vector<long> Numbers(const std::string& args) {
    std::vector<long> numbers;
    for (std::size_t i = 0; i < args.size();) {
      const std::size_t digits = args.find_first_of("0123456789", i);
      if (digits == std::string::npos) break;
      const std::size_t end = args.find_first_not_of("0123456789", digits);
      numbers.push_back(std::stol(args.substr(digits, end - digits)));
      i = end;
    }
    return numbers;
  }

  std::vector<Record> fastest_;  // in the order the runs first reported
};

// The benchmarks run against one stand-in host with the game published to it.
int main(int argc, char** argv) {
  sim::Host host;
  sim::PublishGame(host);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios("BM_DetourAlone", "BM_Floor");
  reporter.PrintRatios("BM_SequentialCeiling", "BM_EntryCeiling");
  reporter.PrintRatios("BM_MemberLookup", "BM_MemberName");
  benchmark::Shutdown();
  return 0;
}
