// The host interface a plugin links against: every ArkApi:: function forwards to the program's
// host through the table it exports.
#include "host/ark_api.h"

#include "host/host_extensions.h"
#include "sim/host/host_services.h"

namespace ArkApi {

IHooks& GetHooks() { return sim::ProgramHostServices().hooks(); }

ICommands& GetCommands() { return sim::ProgramHostServices().commands(); }

void* GetAddress(const std::string& name) {
  return sim::ProgramHostServices().function_address(name);
}

std::uint64_t GetAddress(const void* object, const std::string& name) {
  return sim::ProgramHostServices().member_address(object, name);
}

const std::vector<std::shared_ptr<spdlog::sinks::sink>>& GetLogSinks() {
  return sim::ProgramHostServices().log_sinks();
}

void ReportLoadFailure(const std::string& reason) {
  sim::ProgramHostServices().report_load_failure(reason);
}

namespace Tools {

std::string GetCurrentDir() { return sim::ProgramHostServices().current_dir(); }

}  // namespace Tools
}  // namespace ArkApi

namespace Platform {

int Rand() { return sim::ProgramHostServices().rand(); }

}  // namespace Platform
