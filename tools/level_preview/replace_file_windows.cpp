// Replacing a file on Windows: a new file created beside it (CREATE_NEW), written whole, closed,
// then MoveFileExW with MOVEFILE_REPLACE_EXISTING over the target; file identity from
// GetFileInformationByHandle. Every name is converted once from the program's narrow text to a
// wide path, and only wide interfaces see it.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "sim/text/system_text.h"
#include "tools/level_preview/replace_file.h"

namespace level_preview {
namespace {

namespace fs = std::filesystem;

// The system's text for an error, without the line end and full stop Windows gives it.
std::string Reason(DWORD error) {
  std::string text = std::system_category().message(static_cast<int>(error));
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

// Closes a handle at the end of a scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Closes it now; false when closing fails.
  bool Close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE handle_;
};

// The file `path` names, opened for nothing but its attributes (a folder too), links followed.
Handle OpenExisting(const fs::path& path) {
  return Handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The wide path narrow text names; it came from one (main.cpp), so it always has one.
fs::path WidePath(const std::string& narrow) {
  return sim::PathFromNarrow(narrow).value_or(fs::path(narrow));
}

// `path` made absolute, "." and ".." taken away; `path` itself when that fails.
std::wstring FullPath(const fs::path& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path.wstring();
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path.wstring();
  full.resize(length);
  return full;
}

struct Identity {
  DWORD volume;
  DWORD index_high;
  DWORD index_low;
};

std::optional<Identity> IdentityOf(const fs::path& path) {
  const Handle file = OpenExisting(path);
  if (!file.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file.get(), &information)) return std::nullopt;
  return Identity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                  information.nFileIndexLow};
}

// Writes all of `bytes` to `file`; false with the last error set when a write fails.
bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  const fs::path a_path = WidePath(a);
  const fs::path b_path = WidePath(b);
  const std::optional<Identity> a_identity = IdentityOf(a_path);
  const std::optional<Identity> b_identity = IdentityOf(b_path);
  if (a_identity && b_identity) {
    return a_identity->volume == b_identity->volume &&
           a_identity->index_high == b_identity->index_high &&
           a_identity->index_low == b_identity->index_low;
  }
  // A file that does not exist yet (or a device, which has no index): the full paths, compared as
  // the file system compares names, without case.
  const std::wstring a_full = FullPath(a_path);
  const std::wstring b_full = FullPath(b_path);
  return CompareStringOrdinal(a_full.c_str(), static_cast<int>(a_full.size()), b_full.c_str(),
                              static_cast<int>(b_full.size()), TRUE) == CSTR_EQUAL;
}

PendingFile::PendingFile(const std::string& target, std::string_view bytes) : target_(target) {
  const fs::path path = WidePath(target);
  replaced_ = path;
  if (const Handle existing = OpenExisting(path); existing.valid()) {
    if (GetFileType(existing.get()) != FILE_TYPE_DISK) {
      // A device (NUL, CON) or a pipe: written to as it is, having no content of its own to keep.
      Handle device(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!device.valid()) Fail(Reason(GetLastError()));
      if (!WriteAll(device.get(), bytes)) Fail(Reason(GetLastError()));
      if (!device.Close()) Fail(Reason(GetLastError()));
      return;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(existing.get(), &information)) Fail(Reason(GetLastError()));
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Fail("Is a directory");
    // A link keeps its place: the file it leads to is the one replaced.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      std::wstring final_path(32768, L'\0');
      const DWORD length = GetFinalPathNameByHandleW(existing.get(), final_path.data(), 32768,
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (length == 0 || length >= 32768) Fail(Reason(GetLastError()));
      final_path.resize(length);
      replaced_ = fs::path(final_path);
    }
  }

  const fs::path folder = replaced_.has_parent_path() ? replaced_.parent_path() : fs::path(L".");
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary_ = folder / fmt::format(".level-preview-{}-{}.tmp", GetCurrentProcessId(), attempt);
    created = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    if (created == INVALID_HANDLE_VALUE && (error != ERROR_FILE_EXISTS || attempt >= 100)) {
      temporary_.clear();
      Fail(Reason(error));
    }
  }
  Handle file(created);
  const bool whole = WriteAll(file.get(), bytes);
  const DWORD write_error = GetLastError();
  const bool closed = file.Close();
  const DWORD close_error = GetLastError();
  if (!whole || !closed) {
    DeleteFileW(temporary_.c_str());
    temporary_.clear();
    Fail(Reason(!whole ? write_error : close_error));
  }
}

PendingFile::~PendingFile() {
  if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
}

void PendingFile::Commit() {
  if (temporary_.empty()) return;
  if (!MoveFileExW(temporary_.c_str(), replaced_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary_.c_str());
    temporary_.clear();
    Fail(Reason(error));
  }
  temporary_.clear();
}

void PendingFile::Fail(const std::string& reason) const {
  throw FileNotWritten(fmt::format("cannot write {}: {}", target_, reason));
}

}  // namespace level_preview
