// Plugin libraries on Windows: LoadLibraryA and FreeLibrary, whose DllMain process attach and
// detach are the notices.
#include "sim/host/shared_library.h"

#include <windows.h>

#include <algorithm>

#include <fmt/format.h>

namespace sim {
namespace {

// The system's text for `code`, without the line end FormatMessage appends.
std::string SystemMessage(DWORD code) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) text = "unknown error";
  return fmt::format("{} (error {})", text, code);
}

// The loader takes backslashes only; a path built with forward slashes is the same file.
std::string NativePath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace

const char* PluginLibraryExtension() { return ".dll"; }

void* OpenSharedLibrary(const std::string& path, std::string& error) {
  // No "cannot load" dialog box: a broken plugin is an error to report, not to click away.
  DWORD previous = 0;
  const bool quiet =
      SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != 0;
  HMODULE module = LoadLibraryA(NativePath(path).c_str());
  const DWORD code = GetLastError();
  if (quiet) SetThreadErrorMode(previous, nullptr);
  if (module == nullptr) error = fmt::format("{}: {}", path, SystemMessage(code));
  return static_cast<void*>(module);
}

bool CloseSharedLibrary(void* handle, std::string& error) {
  if (FreeLibrary(static_cast<HMODULE>(handle)) != 0) return true;
  error = SystemMessage(GetLastError());
  return false;
}

bool SharedLibraryStillLoaded(const std::string& path) {
  HMODULE module = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, NativePath(path).c_str(),
                            &module) != 0;
}

}  // namespace sim
