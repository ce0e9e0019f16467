// Plugin libraries on Windows: LoadLibraryW and FreeLibrary, whose DllMain process attach and
// detach are the notices, and the plugin folder read with FindFirstFileExW. Every call takes the
// wide path as SystemPath gives it, so that no path is too long for it.
#include "sim/host/shared_library.h"

#include <windows.h>

#include <climits>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "base/system_error.h"
#include "base/system_text.h"

namespace sim {
namespace {

// The system's text for `code` about `path`, with its number.
std::string SystemMessage(DWORD code, const std::string& path) {
  return fmt::format("{} (error {})", base::os::ErrorText(static_cast<int>(code), path), code);
}

}  // namespace

const char* PluginLibraryExtension() { return ".dll"; }

void* OpenSharedLibrary(const std::filesystem::path& path, std::string& error) {
  // No "cannot load" dialog box: a broken plugin is an error to report, not to click away.
  DWORD previous = 0;
  const bool quiet =
      SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != 0;
  HMODULE module = LoadLibraryW(base::SystemPath(path).c_str());
  const DWORD code = GetLastError();
  if (quiet) SetThreadErrorMode(previous, nullptr);
  if (module == nullptr) {
    // Named once: by the message where it leaves room for the file, else before it.
    const std::string shown = base::PathForMessage(path);
    const std::string text = SystemMessage(code, shown);
    error = text.find(shown) != std::string::npos ? text : shown + ": " + text;
  }
  return static_cast<void*>(module);
}

bool CloseSharedLibrary(void* handle, std::string& error) {
  if (FreeLibrary(static_cast<HMODULE>(handle)) != 0) return true;
  error = SystemMessage(GetLastError(), "the plugin");
  return false;
}

bool SharedLibraryStillLoaded(const std::filesystem::path& path) {
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            base::SystemPath(path).c_str(), &module) != 0;
}

std::string SharedLibraryVersion(const std::filesystem::path& path) {
  const std::wstring native = base::SystemPath(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(native.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> block(size);
  if (GetFileVersionInfoW(native.c_str(), 0, size, block.data()) == 0) return {};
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

bool ListFolders(const std::filesystem::path& folder, std::vector<std::filesystem::path>& names,
                 std::string& error) {
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW((base::SystemPath(folder) + L"\\*").c_str(), FindExInfoBasic, &found,
                       FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    const std::string shown = base::PathForMessage(folder);
    error = fmt::format("{}: {}", shown, SystemMessage(code, shown));
    return false;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != L"." && name != L"..")
      names.emplace_back(std::wstring(name));
  } while (FindNextFileW(search, &found) != 0);
  const DWORD code = GetLastError();
  FindClose(search);
  if (code == ERROR_NO_MORE_FILES) return true;
  const std::string shown = base::PathForMessage(folder);
  error = fmt::format("{}: {}", shown, SystemMessage(code, shown));
  return false;
}

bool IsRegularFile(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(base::SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(base::SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int NameOrder(int result, unsigned long error) {
  switch (result) {
    case CSTR_LESS_THAN:
      return -1;
    case CSTR_EQUAL:
      return 0;
    case CSTR_GREATER_THAN:
      return 1;
    default:
      throw std::runtime_error("comparing plugin names failed: " +
                               SystemMessage(static_cast<DWORD>(error), "a name"));
  }
}

int CompareNames(std::string_view a, std::string_view b) {
  const std::wstring wide_a = base::ToWide(a);
  const std::wstring wide_b = base::ToWide(b);
  if (wide_a.size() > INT_MAX || wide_b.size() > INT_MAX) {
    return NameOrder(0, ERROR_INVALID_PARAMETER);
  }
  // The ordinal comparison without case is the one file systems make (by the upcase table).
  const int result = CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()),
                                          wide_b.data(), static_cast<int>(wide_b.size()), TRUE);
  return NameOrder(result, result == 0 ? GetLastError() : ERROR_SUCCESS);
}

std::size_t NarrowPathLimit() { return MAX_PATH - 1; }

}  // namespace sim
