// The current host, the order in which a host takes everything down, and the services the
// program exports to the host library.
#include "sim/host/host.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "base/system_text.h"
#include "sim/host/host_api.h"
#include "sim/host/host_services.h"
#include "sim/host/rand_state.h"

namespace sim {
namespace {

// Holds the process's one current host and routes plugin calls to it. The constructor claims this
// pointer and the destructor clears it. The functions in kServices look the host up on each call,
// apart from PlatformRand, so the table itself stays constant.
std::atomic<Host*> current_host{nullptr};

ArkApi::IHooks& CurrentHooks() { return Host::Current().hooks(); }

ArkApi::ICommands& CurrentCommands() { return Host::Current().commands(); }

void* FunctionAddress(const std::string& name) {
  return Host::Current().addresses().Function(name);
}

std::uint64_t MemberAddress(const void* object, const std::string& name) {
  return Host::Current().addresses().Member(object, name);
}

// Returns the host's own list by reference, so a later SetSinks or AddSink shows through it.
const std::vector<std::shared_ptr<spdlog::sinks::sink>>& LogSinks() {
  Host& host = Host::Current();
  host.Trace("host: GetLogSinks");
  return host.log().Sinks();
}

std::string CurrentDir() { return Host::Current().CurrentDir(); }

void ReportLoadFailure(const std::string& reason) {
  Host::Current().plugins().ReportLoadFailure(reason);
}

constexpr HostServices kServices{&CurrentHooks,      &CurrentCommands, &FunctionAddress,
                                 &MemberAddress,     &LogSinks,        &CurrentDir,
                                 &ReportLoadFailure, &PlatformRand};

}  // namespace

Host::Host() : fmemory_(log_), hooks_(*this), commands_(*this), plugins_(*this) {
  Host* expected = nullptr;
  // The swap succeeds only from null. On a throw the members are destroyed but ~Host does not run,
  // so the other host stays current.
  if (!current_host.compare_exchange_strong(expected, this)) {
    throw std::logic_error("sim::Host: another host is current");
  }
}

Host::~Host() {
  // Plugins detach while this host is still current, since their calls back resolve through
  // Current(). An exception leaving a destructor would end the process.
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
  // Acquire pairs with the constructor's exchange: a thread that sees the pointer also sees the
  // members built before it.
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
    // A directory set to an empty string still counts as set; only ResetCurrentDir brings the
    // working directory back.
    if (current_dir_) return *current_dir_;
  }
  const std::filesystem::path directory = std::filesystem::current_path();
  std::optional<std::string> narrow = base::NarrowFromPath(directory);
  if (!narrow) {
    throw std::runtime_error("ArkApi: " +
                             base::NotInCodePageText("the current folder's name \"" +
                                                     base::PathForMessage(directory) + "\""));
  }
  return *std::move(narrow);
}

void Host::Trace(std::string_view line) const {
  // Loaded once, so a concurrent switch to null cannot come between the test and the write.
  std::ostream* stream = trace_.load();
  if (stream == nullptr) return;
  *stream << line << '\n';
  stream->flush();
}

}  // namespace sim

// What the host library looks up by name (kHostServicesName) in the program it is loaded in.
extern "C" SIM_PROGRAM_EXPORT const sim::HostServices* SimHostServices() { return &sim::kServices; }
