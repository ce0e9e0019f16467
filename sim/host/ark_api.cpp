// The host interface a plugin links against: every ArkApi:: function forwards to the current host.
#include "host/ark_api.h"

#include "host/host_extensions.h"
#include "sim/host/host.h"

namespace ArkApi {

IHooks& GetHooks() { return sim::Host::Current().hooks(); }

ICommands& GetCommands() { return sim::Host::Current().commands(); }

void* GetAddress(const std::string& name) {
  return sim::Host::Current().addresses().Function(name);
}

std::uint64_t GetAddress(const void* object, const std::string& name) {
  return sim::Host::Current().addresses().Member(object, name);
}

const std::vector<std::shared_ptr<spdlog::sinks::sink>>& GetLogSinks() {
  sim::Host& host = sim::Host::Current();
  host.Trace("host: GetLogSinks");
  return host.log().Sinks();
}

void ReportLoadFailure(const std::string& reason) {
  sim::Host::Current().plugins().ReportLoadFailure(reason);
}

namespace Tools {

std::string GetCurrentDir() { return sim::Host::Current().CurrentDir(); }

}  // namespace Tools
}  // namespace ArkApi
