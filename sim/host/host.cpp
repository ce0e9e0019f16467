// The current host, and the order in which a host takes everything down.
#include "sim/host/host.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "sim/text/system_text.h"

namespace sim {
namespace {

std::atomic<Host*> current_host{nullptr};

}  // namespace

Host::Host() : fmemory_(log_), hooks_(*this), commands_(*this), plugins_(*this) {
  Host* expected = nullptr;
  if (!current_host.compare_exchange_strong(expected, this)) {
    throw std::logic_error("sim::Host: another host is current");
  }
}

Host::~Host() {
  try {
    plugins_.DetachAll();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ArkApi: unloading the plugins failed: %s\n", error.what());
  }
  hooks_.RestoreAll();
  commands_.Clear();
  current_host.store(nullptr);
}

Host& Host::Current() {
  Host* host = current_host.load(std::memory_order_acquire);
  if (host == nullptr) throw std::logic_error("ArkApi: the host is not running");
  return *host;
}

void Host::SetCurrentDir(std::string directory) {
  std::lock_guard lock(mutex_);
  current_dir_ = std::move(directory);
}

void Host::ResetCurrentDir() {
  std::lock_guard lock(mutex_);
  current_dir_.reset();
}

std::string Host::CurrentDir() const {
  {
    std::lock_guard lock(mutex_);
    if (current_dir_) return *current_dir_;
  }
  const std::filesystem::path directory = std::filesystem::current_path();
  std::optional<std::string> narrow = NarrowFromPath(directory);
  if (!narrow) {
    throw std::runtime_error("ArkApi: " + NotInCodePageText("the current folder's name \"" +
                                                            PathForMessage(directory) + "\""));
  }
  return *std::move(narrow);
}

void Host::Trace(std::string_view line) const {
  std::ostream* stream = trace_.load();
  if (stream == nullptr) return;
  *stream << line << '\n';
  stream->flush();
}

}  // namespace sim
