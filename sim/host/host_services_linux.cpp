// The host library finds its program's services on Linux: the program's dynamic symbol table,
// searched as the dynamic linker resolves any name (the program first).
#include "sim/host/host_services.h"

#include <dlfcn.h>

#include <stdexcept>

namespace sim {

const HostServices& ProgramHostServices() {
  static const HostServices* const services = [] {
    void* const symbol = dlsym(RTLD_DEFAULT, kHostServicesName);
    return symbol == nullptr ? nullptr : reinterpret_cast<HostServicesFunction>(symbol)();
  }();
  if (services == nullptr) throw std::logic_error("ArkApi: the host is not running");
  return *services;
}

}  // namespace sim
