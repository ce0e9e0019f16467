// Plugin libraries on Windows: LoadLibraryW and FreeLibrary, whose DllMain process attach and
// detach are the notices. Paths come as narrow text in the ANSI code page and are opened wide.
#include "sim/host/shared_library.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "sim/host/code_patch.h"
#include "sim/text/system_text.h"

namespace sim {
namespace {

// The system's text for `code`, with its number.
std::string SystemMessage(DWORD code) {
  return fmt::format("{} (error {})", os::ErrorText(static_cast<int>(code)), code);
}

// The wide path narrow text names, with backslashes: the loader takes no forward slashes. Nullopt
// for bytes that are no text in the code page.
std::optional<std::wstring> NativePath(const std::string& narrow) {
  const std::optional<std::filesystem::path> path = PathFromNarrow(narrow);
  if (!path) return std::nullopt;
  std::wstring wide = path->native();
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

}  // namespace

const char* PluginLibraryExtension() { return ".dll"; }

void* OpenSharedLibrary(const std::string& path, std::string& error) {
  const std::optional<std::wstring> native = NativePath(path);
  if (!native) {
    error =
        fmt::format("{}: not a name in this system's code page ({})", path, NarrowCodePageName());
    return nullptr;
  }
  // No "cannot load" dialog box: a broken plugin is an error to report, not to click away.
  DWORD previous = 0;
  const bool quiet =
      SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != 0;
  HMODULE module = LoadLibraryW(native->c_str());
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
  const std::optional<std::wstring> native = NativePath(path);
  HMODULE module = nullptr;
  return native && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, native->c_str(),
                                      &module) != 0;
}

std::string SharedLibraryVersion(const std::string& path) {
  const std::optional<std::wstring> native = NativePath(path);
  if (!native) return {};
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(native->c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (GetFileVersionInfoW(native->c_str(), 0, size, block.data()) == 0) return {};
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\", &value, &length) == 0 ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  if (fixed->dwSignature != VS_FFI_SIGNATURE) return {};
  const DWORD high = fixed->dwFileVersionMS;
  const DWORD low = fixed->dwFileVersionLS;
  std::string version = fmt::format("{}.{}.{}", HIWORD(high), LOWORD(high), HIWORD(low));
  if (LOWORD(low) != 0) version += fmt::format(".{}", LOWORD(low));
  return version;
}

}  // namespace sim
