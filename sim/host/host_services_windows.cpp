// The host library finds its program's services on Windows: the export table of the process's
// executable.
#include "sim/host/host_services.h"

#include <windows.h>

#include <stdexcept>

namespace sim {

const HostServices& ProgramHostServices() {
  static const HostServices* const services = [] {
    const FARPROC symbol = GetProcAddress(GetModuleHandleW(nullptr), kHostServicesName);
    // FARPROC is the system's type for any exported function; this one is a HostServicesFunction.
    return symbol == nullptr
               ? nullptr
               : reinterpret_cast<HostServicesFunction>(reinterpret_cast<void*>(symbol))();
  }();
  if (services == nullptr) throw std::logic_error("ArkApi: the host is not running");
  return *services;
}

}  // namespace sim
