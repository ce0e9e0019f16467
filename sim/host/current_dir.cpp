// The server's current directory.
#include "sim/host/current_dir.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "host/ark_api.h"

namespace sim {
namespace {

struct CurrentDir {
  std::mutex mutex;
  std::optional<std::string> directory;
};

CurrentDir& TheCurrentDir() {
  // Never destroyed, so a call made while the process's statics are being torn down still finds a
  // live mutex.
  static auto* current = new CurrentDir;
  return *current;
}

}  // namespace

void SetCurrentDir(std::string directory) {
  std::lock_guard lock(TheCurrentDir().mutex);
  TheCurrentDir().directory = std::move(directory);
}

void ResetCurrentDir() {
  std::lock_guard lock(TheCurrentDir().mutex);
  TheCurrentDir().directory.reset();
}

}  // namespace sim

namespace ArkApi::Tools {

std::string GetCurrentDir() {
  {
    // Held while the string is copied out, and released before the working directory is asked for.
    std::lock_guard lock(sim::TheCurrentDir().mutex);
    if (sim::TheCurrentDir().directory) return *sim::TheCurrentDir().directory;
  }
  return std::filesystem::current_path().string();
}

}  // namespace ArkApi::Tools
