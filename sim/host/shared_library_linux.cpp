// Plugin libraries on Linux: dlopen and dlclose, which know a library by its file (a link or a
// second name of it gives the handle it already has).
#include <dlfcn.h>

#include <cstring>

#include "sim/host/shared_library.h"

namespace sim {
namespace {

std::string DlError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown dlopen error";
}

}  // namespace

const char* PluginLibraryExtension() { return ".so"; }

void* OpenSharedLibrary(const std::filesystem::path& path, std::string& error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) error = DlError();
  return handle;
}

bool CloseSharedLibrary(void* handle, std::string& error) {
  if (dlclose(handle) == 0) return true;
  error = DlError();
  return false;
}

bool SharedLibraryStillLoaded(const std::filesystem::path& path) {
  void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still == nullptr) return false;
  dlclose(still);
  return true;
}

// An ELF library carries no version resource.
std::string SharedLibraryVersion(const std::filesystem::path& /*path*/) { return {}; }

bool ListFolders(const std::filesystem::path& folder, std::vector<std::filesystem::path>& names,
                 std::string& error) {
  namespace fs = std::filesystem;
  std::error_code failure;
  fs::directory_iterator it(folder, failure);
  if (failure == std::errc::no_such_file_or_directory) return true;
  for (const fs::directory_iterator end; !failure && it != end; it.increment(failure)) {
    std::error_code ignored;
    if (it->is_directory(ignored)) names.push_back(it->path().filename());
  }
  if (!failure) return true;
  error = folder.string() + ": " + failure.message();
  return false;
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

bool IsFolder(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

int CompareNames(std::string_view a, std::string_view b) { return a.compare(b); }

std::size_t NarrowPathLimit() { return 0; }

}  // namespace sim
