// The plugin interface's services as the program that runs the host hands them to the host
// library. The library (ark_api.cpp) holds no state: each ArkApi:: function calls the program's
// table, whose entries call the current sim::Host. The host's state is thus the program's alone,
// one copy, and the library exports nothing but the plugin interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/fwd.h>

#include "host/ark_api.h"

namespace sim {

// One entry per function of the plugin interface, with the same meaning.
struct HostServices {
  ArkApi::IHooks& (*hooks)();
  ArkApi::ICommands& (*commands)();
  void* (*function_address)(const std::string& name);
  std::uint64_t (*member_address)(const void* object, const std::string& name);
  const std::vector<std::shared_ptr<spdlog::sinks::sink>>& (*log_sinks)();
  std::string (*current_dir)();
  void (*report_load_failure)(const std::string& reason);
  int (*rand)();
};

// The program exports `extern "C" const HostServices* SimHostServices()` (host.cpp) by this name.
inline constexpr char kHostServicesName[] = "SimHostServices";
using HostServicesFunction = const HostServices* (*)();

// The host library's side, one file per system: the table of the program the library is loaded
// in, found by its exported name once. Throws std::logic_error when the program exports none (it
// runs no host).
const HostServices& ProgramHostServices();

}  // namespace sim
