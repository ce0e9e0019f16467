// Plugin libraries on Linux: dlopen and dlclose.
#include <dlfcn.h>

#include "sim/host/shared_library.h"

namespace sim {
namespace {

std::string DlError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown dlopen error";
}

}  // namespace

const char* PluginLibraryExtension() { return ".so"; }

void* OpenSharedLibrary(const std::string& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) error = DlError();
  return handle;
}

bool CloseSharedLibrary(void* handle, std::string& error) {
  if (dlclose(handle) == 0) return true;
  error = DlError();
  return false;
}

bool SharedLibraryStillLoaded(const std::string& path) {
  void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still == nullptr) return false;
  dlclose(still);
  return true;
}

// An ELF library carries no version resource.
std::string SharedLibraryVersion(const std::string& /*path*/) { return {}; }

}  // namespace sim
