// Replacing files on Windows: a new file made beside the target (CREATE_NEW), written, flushed and
// closed, the old one kept by CreateHardLinkW, MoveFileExW over the target; identity from
// GetFileInformationByHandle. Every name is converted once from the program's narrow text to a
// wide path, and every call takes it in its long form (sim::SystemPath), so a temporary name
// beside a target near the path limit is reached too. Pending names are removed by a console
// control handler (Ctrl-C, Ctrl-Break, the console closing), which then lets the program end.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "sim/text/system_error.h"
#include "sim/text/system_text.h"
#include "tools/level_preview/replace_file.h"
#include "tools/level_preview/replace_file_system.h"

namespace level_preview {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void ThrowError(DWORD error) {
  throw file_system::SystemFailure{sim::os::ErrorText(static_cast<int>(error)),
                                   error == ERROR_ACCESS_DENIED};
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
  return Handle(CreateFileW(sim::SystemPath(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The wide path narrow text names; it came from one (main.cpp), so it always has one.
fs::path WidePath(const std::string& narrow) {
  return sim::PathFromNarrow(narrow).value_or(fs::path(narrow));
}

struct Identity {
  ULONGLONG volume;
  FILE_ID_128 file;
};

// The identity of a file on a disk that `handle` has open; nullopt for a device or a pipe. Read as
// FileIdInfo, which a handle open for writing only (a redirected standard output) gives too.
std::optional<Identity> IdentityOf(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  FILE_ID_INFO information;
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &information, sizeof information))
    return std::nullopt;
  return Identity{information.VolumeSerialNumber, information.FileId};
}

bool SameFileId(const Identity& a, const Identity& b) {
  return std::memcmp(a.file.Identifier, b.file.Identifier, sizeof a.file.Identifier) == 0;
}

std::optional<Identity> IdentityOf(const fs::path& path) {
  const Handle file = OpenExisting(path);
  if (!file.valid()) return std::nullopt;
  return IdentityOf(file.get());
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

// The names a stop must remove, readable from the control handler's thread: each slot holds a
// long-form name (owned here) or null.
constexpr int kWatchedSlots = 8;
std::atomic<std::wstring*> watched[kWatchedSlots];

// Called for every console event (Ctrl-C, Ctrl-Break, the console closing, log-off, shut-down),
// each of which ends the program.
BOOL WINAPI RemoveWatchedOnStop(DWORD /*event*/) {
  for (std::atomic<std::wstring*>& slot : watched) {
    if (const std::wstring* name = slot.load()) DeleteFileW(name->c_str());
  }
  return FALSE;  // the next handler, the system's own, ends the program
}

void Watch(const fs::path& path) {
  static std::once_flag installed;
  std::call_once(installed, [] { SetConsoleCtrlHandler(RemoveWatchedOnStop, TRUE); });
  auto copy = std::make_unique<std::wstring>(sim::SystemPath(path));
  for (std::atomic<std::wstring*>& slot : watched) {
    std::wstring* empty = nullptr;
    if (slot.compare_exchange_strong(empty, copy.get())) {
      copy.release();
      return;
    }
  }
  throw std::logic_error("level-preview: more pending files than watched slots");
}

}  // namespace

namespace file_system {

Examined Examine(const std::string& target) {
  const fs::path path = WidePath(target);
  // A device name (CON, NUL, CONOUT$, \\.\...; in any case, in any folder, with an extension as
  // the system reads them) is what the full path names.
  const std::wstring system = sim::SystemPath(path);
  if (system.starts_with(L"\\\\.\\")) return {Kind::kDirect, fs::path(system)};
  const Handle existing = OpenExisting(path);
  if (!existing.valid()) return {Kind::kMissing, path};
  if (GetFileType(existing.get()) != FILE_TYPE_DISK) return {Kind::kDirect, path};
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(existing.get(), &information)) ThrowError(GetLastError());
  if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return {Kind::kFolder, path};
  const bool read_only = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  // A link keeps its place: the file it leads to is the one replaced.
  const DWORD attributes = GetFileAttributesW(system.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return {Kind::kRegular, path, read_only};
  }
  std::wstring final_path(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(existing.get(), final_path.data(), 32768,
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= 32768) ThrowError(GetLastError());
  final_path.resize(length);
  return {Kind::kRegular, fs::path(final_path), read_only};
}

std::string Shown(const Path& path) { return sim::PathForMessage(path); }

Path WriteBeside(const Examined& examined, std::string_view bytes) {
  const fs::path folder = FolderOf(examined.file);
  fs::path temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = folder / fmt::format(".level-preview-{}-{}.tmp", GetCurrentProcessId(), attempt);
    // Watched before it exists, so that no stop can leave it behind.
    Watch(temporary);
    created = CreateFileW(sim::SystemPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      StopWatching(temporary);
      if (error != ERROR_FILE_EXISTS || attempt >= 100) ThrowError(error);
    }
  }
  Handle file(created);
  bool done = WriteAll(file.get(), bytes) && FlushFileBuffers(file.get());
  DWORD error = done ? ERROR_SUCCESS : GetLastError();
  if (!file.Close() && done) {
    done = false;
    error = GetLastError();
  }
  if (!done) {
    Remove(temporary);
    ThrowError(error);
  }
  return temporary;
}

void WriteDirectly(const Path& file, std::string_view bytes) {
  Handle device(CreateFileW(sim::SystemPath(file).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!device.valid()) ThrowError(GetLastError());
  if (!WriteAll(device.get(), bytes)) ThrowError(GetLastError());
  if (!device.Close()) ThrowError(GetLastError());
}

Path KeepBeside(const Path& file) {
  for (int attempt = 0;; ++attempt) {
    const fs::path kept =
        FolderOf(file) / fmt::format(".level-preview-{}-{}.old", GetCurrentProcessId(), attempt);
    Watch(kept);
    if (CreateHardLinkW(sim::SystemPath(kept).c_str(), sim::SystemPath(file).c_str(), nullptr))
      return kept;
    const DWORD error = GetLastError();
    StopWatching(kept);
    if (error != ERROR_ALREADY_EXISTS || attempt >= 100) ThrowError(error);
  }
}

bool LinkAs(const Path& file, const Path& name) {
  Watch(name);
  if (CreateHardLinkW(sim::SystemPath(name).c_str(), sim::SystemPath(file).c_str(), nullptr))
    return true;
  const DWORD error = GetLastError();
  StopWatching(name);
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
  ThrowError(error);
}

// MoveFileExW with MOVEFILE_WRITE_THROUGH returns once the rename is on disk: nothing is left.
void FlushFolder(const Path& /*folder*/) {}

void Rename(const Path& from, const Path& to) {
  if (!MoveFileExW(sim::SystemPath(from).c_str(), sim::SystemPath(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ThrowError(GetLastError());
  }
}

bool Remove(const Path& path) {
  const bool removed =
      DeleteFileW(sim::SystemPath(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
  StopWatching(path);
  return removed;
}

void StopWatching(const Path& path) {
  const std::wstring name = sim::SystemPath(path);
  for (std::atomic<std::wstring*>& slot : watched) {
    std::wstring* held = slot.load();
    if (held != nullptr && *held == name && slot.compare_exchange_strong(held, nullptr)) {
      delete held;
      return;
    }
  }
}

}  // namespace file_system

std::string_view KeptByReplacement() {
  return "  The new file belongs to the user who runs level-preview; hard links to the old file\n"
         "  keep the old picture.\n";
}

bool SameFile(const std::string& a, const std::string& b) {
  const fs::path a_path = WidePath(a);
  const fs::path b_path = WidePath(b);
  const std::optional<Identity> a_identity = IdentityOf(a_path);
  const std::optional<Identity> b_identity = IdentityOf(b_path);
  if (a_identity && b_identity) {
    return a_identity->volume == b_identity->volume && SameFileId(*a_identity, *b_identity);
  }
  // A file that does not exist yet (or a device, which has no index): the full paths, compared as
  // the file system compares names, without case.
  const std::wstring a_full = sim::SystemPath(a_path);
  const std::wstring b_full = sim::SystemPath(b_path);
  return CompareStringOrdinal(a_full.c_str(), static_cast<int>(a_full.size()), b_full.c_str(),
                              static_cast<int>(b_full.size()), TRUE) == CSTR_EQUAL;
}

std::optional<std::string> StandardStreamOf(const std::string& name) {
  const std::optional<Identity> file = IdentityOf(WidePath(name));
  if (!file) return std::nullopt;
  const std::pair<DWORD, const char*> streams[] = {{STD_OUTPUT_HANDLE, "standard output"},
                                                   {STD_ERROR_HANDLE, "standard error"}};
  for (const auto& [which, stream] : streams) {
    // A stream the program has none of is no file on a disk (GetFileType says so).
    const HANDLE handle = GetStdHandle(which);
    // An inherited handle may not say its volume (Wine gives 0): then the file's identity within
    // its volume decides, which at worst refuses a name that was safe.
    const std::optional<Identity> identity = IdentityOf(handle);
    if (identity && SameFileId(*identity, *file) &&
        (identity->volume == 0 || identity->volume == file->volume)) {
      return stream;
    }
  }
  return std::nullopt;
}

}  // namespace level_preview
