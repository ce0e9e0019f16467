// The three values that steer the base-level roll, and the document they were read from.
#pragma once

#include <atomic>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace Quillomarvence {

// Chance, MinLevel and MaxLevel as plain values. No field is range-checked: any values are
// accepted and act as the roll defines for them.
struct LevelParameterSet {
  float Chance = 0.0f;
  std::int32_t MinLevel = 1;
  std::int32_t MaxLevel = 30;
};

// The values in force, written on the thread that starts the plugin or runs console commands
// and read by the detour on the thread that rolls base levels. Each field is an atomic of its
// own, loaded and stored with relaxed ordering: a reader sees each field's old or new value,
// never a torn one, and on x86-64 each access is the same plain move as for a plain field.
// Nothing orders the fields against each other, so a roll during a reload may combine old and
// new fields; every field it sees was once written.
struct SharedLevelParameters {
  std::atomic<float> Chance{LevelParameterSet{}.Chance};
  std::atomic<std::int32_t> MinLevel{LevelParameterSet{}.MinLevel};
  std::atomic<std::int32_t> MaxLevel{LevelParameterSet{}.MaxLevel};

  // Each field loaded once, on its own.
  LevelParameterSet Load() const noexcept {
    return {Chance.load(std::memory_order_relaxed), MinLevel.load(std::memory_order_relaxed),
            MaxLevel.load(std::memory_order_relaxed)};
  }

  // Each field stored on its own, Chance first.
  void Store(const LevelParameterSet& values) noexcept {
    Chance.store(values.Chance, std::memory_order_relaxed);
    MinLevel.store(values.MinLevel, std::memory_order_relaxed);
    MaxLevel.store(values.MaxLevel, std::memory_order_relaxed);
  }
};

static_assert(std::atomic<float>::is_always_lock_free &&
              std::atomic<std::int32_t>::is_always_lock_free);

// The values in force. Constant-initialised, so they hold their initial values before the plugin
// starts; only ApplyLevelParameters and the reload command write them.
extern SharedLevelParameters LevelParameters;

// The JSON value most recently read from levels.json; null until the first read. Only the thread
// that reads the file touches it.
extern nlohmann::json ConfigDocument;

}  // namespace Quillomarvence
