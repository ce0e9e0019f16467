// Cost per call of the game's base-level roll, unhooked and hooked, and of the detour alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/base_level_roll.h"
#include "core/level_parameters.h"
#include "host/ark_api.h"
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
  const LevelParameterSet saved = LevelParameters;
  LevelParameters = ParamsFor(path);
  ScopedHook hook;
  for (auto _ : state) benchmark::DoNotOptimize(sim::RollBaseLevel(dino, 1.0f));
  LevelParameters = saved;
  state.SetLabel(PathName(path));
}
BENCHMARK(BM_GameRollHooked)
    ->ArgNames({"entries", "path"})
    ->ArgsProduct({{0, 10, 100}, {kAtOrAboveMin, kChanceFails, kRaised}});

// The game's roll replaced by a constant, so only the detour's own work is timed: the member
// lookup, the pass over the entries and the adjustment.
int ConstantRoll(APrimalDinoCharacter* /*dino*/, float /*value*/) { return 5; }

void BM_DetourAlone(benchmark::State& state) {
  const auto entries = Entries(state.range(0));
  const auto path = static_cast<Path>(state.range(1));
  APrimalDinoCharacter dino(entries);
  const LevelParameterSet saved = LevelParameters;
  const auto saved_slot = Quillomarvence::GameGetRandomBaseLevel;
  LevelParameters = ParamsFor(path);
  Quillomarvence::GameGetRandomBaseLevel = &ConstantRoll;
  for (auto _ : state) benchmark::DoNotOptimize(Quillomarvence::GetRandomBaseLevelDetour(&dino, 1.0f));
  Quillomarvence::GameGetRandomBaseLevel = saved_slot;
  LevelParameters = saved;
  state.SetLabel(PathName(path));
}
BENCHMARK(BM_DetourAlone)
    ->ArgNames({"entries", "path"})
    ->ArgsProduct({{0, 10, 100}, {kAtOrAboveMin, kChanceFails, kRaised}});

// The host's member lookup the detour makes on every call, name text included.
void BM_MemberLookup(benchmark::State& state) {
  APrimalDinoCharacter dino;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ArkApi::GetAddress(&dino, "APrimalDinoCharacter.DinoBaseLevelWeightEntries"));
  }
}
BENCHMARK(BM_MemberLookup);

}  // namespace

// The benchmarks run against one stand-in host with the game published to it.
int main(int argc, char** argv) {
  sim::Host host;
  sim::PublishGame(host);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
