// Replacing files on Windows: a new file made beside the target (CREATE_NEW), written, flushed and
// closed, the old one kept by CreateHardLinkW (or copied, where it has other names), MoveFileExW
// over the target; identity from GetFileInformationByHandle. Every name is converted once from the
// program's narrow text to a wide path, and every call takes it in its long form
// (base::SystemPath), so a temporary name beside a target near the path limit is reached too. A
// console control handler (Ctrl-C, Ctrl-Break, the console closing) removes the pending names and
// puts old files back, on its own thread, holding the lock that every step holds; it keeps the
// lock, so the main thread takes no further step before the system ends the program.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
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

#include "base/pending_files.h"
#include "base/pending_files_stops.h"
#include "base/pending_files_system.h"
#include "base/scoped_handle.h"
#include "base/system_error.h"
#include "base/system_text.h"

namespace base {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void ThrowError(DWORD error) {
  throw file_system::SystemFailure{base::os::ErrorText(static_cast<int>(error)),
                                   error == ERROR_ACCESS_DENIED};
}

using Handle = base::ScopedHandle;

// The file `path` names, opened for nothing but its attributes (a folder too), links followed.
Handle OpenExisting(const fs::path& path) {
  return Handle(CreateFileW(base::SystemPath(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The wide path narrow text names; it came from one (main.cpp), so it always has one.
fs::path WidePath(const std::string& narrow) {
  return base::PathFromNarrow(narrow).value_or(fs::path(narrow));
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

// The names a stop acts on, and the lock that each step (a call and its change to the list) and
// the control handler hold.
file_system::StopList<wchar_t, 32768> watched;
SRWLOCK watched_lock = SRWLOCK_INIT;

// Called for every console event (Ctrl-C, Ctrl-Break, the console closing, log-off, shut-down),
// each of which ends the program.
BOOL WINAPI ActOnConsoleEvent(DWORD /*event*/) {
  file_system::ActOnStop();
  return FALSE;  // the next handler, the system's own, ends the program
}

// The list's lock held for the life of the object, the handler set first.
class Step {
 public:
  Step() {
    static std::once_flag installed;
    std::call_once(installed, [] { SetConsoleCtrlHandler(ActOnConsoleEvent, TRUE); });
    AcquireSRWLockExclusive(&watched_lock);
  }
  ~Step() { ReleaseSRWLockExclusive(&watched_lock); }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;
};

// A new file at `path` (CREATE_NEW), open for writing and listed for removal in the same step;
// INVALID_HANDLE_VALUE with the last error set otherwise. Others may delete it while it is open,
// as the handler does.
HANDLE CreateListed(const fs::path& path) {
  const std::wstring name = base::SystemPath(path);
  const Step step;
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  if (!watched.Add(name)) {
    CloseHandle(file);
    DeleteFileW(name.c_str());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // every slot taken
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// Makes `name` a hard link of `file`, listed for removal in the same step; false with the last
// error set.
bool LinkListed(const fs::path& file, const fs::path& name) {
  const std::wstring link = base::SystemPath(name);
  const std::wstring existing = base::SystemPath(file);
  const Step step;
  if (!CreateHardLinkW(link.c_str(), existing.c_str(), nullptr)) return false;
  if (!watched.Add(link)) {
    DeleteFileW(link.c_str());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // every slot taken
    return false;
  }
  return true;
}

// As many links as Linux follows in one name lookup.
constexpr int kMaxLinks = 40;

// The layout of a symbolic link's reparse data (FSCTL_GET_REPARSE_POINT).
struct SymbolicLinkData {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
  ULONG flags;
  WCHAR names[1];
};
constexpr ULONG kRelativeLink = 1;  // SYMLINK_FLAG_RELATIVE

// Where the symbolic link `path` points, read from the link itself (its target need not exist):
// nullopt when `path` is no symbolic link.
std::optional<fs::path> LinkTarget(const fs::path& path) {
  const std::wstring name = base::SystemPath(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return std::nullopt;
  const Handle link(CreateFileW(
      name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!link.valid()) ThrowError(GetLastError());
  alignas(SymbolicLinkData) char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
  DWORD got = 0;
  if (!DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got,
                       nullptr)) {
    ThrowError(GetLastError());
  }
  const auto* data = reinterpret_cast<const SymbolicLinkData*>(buffer);
  if (got < offsetof(SymbolicLinkData, names) || data->tag != IO_REPARSE_TAG_SYMLINK ||
      offsetof(SymbolicLinkData, names) + data->substitute_offset + data->substitute_length > got) {
    return std::nullopt;  // another kind of reparse point: taken as the file it is
  }
  std::wstring target(data->names + data->substitute_offset / sizeof(WCHAR),
                      data->substitute_length / sizeof(WCHAR));
  if (data->flags & kRelativeLink) return path.parent_path() / fs::path(target);
  // An absolute target is in the object manager's form, \??\C:\...: the same as \\?\C:\....
  if (target.starts_with(L"\\??\\")) target.replace(0, 4, L"\\\\?\\");
  return fs::path(target);
}

}  // namespace

namespace file_system {

Examined Examine(const std::string& target) {
  const fs::path path = WidePath(target);
  // A device name (CON, NUL, CONOUT$, \\.\...; in any case, in any folder, with an extension as
  // the system reads them) is what the full path names.
  const std::wstring system = base::SystemPath(path);
  if (system.starts_with(L"\\\\.\\")) return {Kind::kDirect, fs::path(system)};
  const Handle existing = OpenExisting(path);
  if (!existing.valid()) {
    // Only a name that leads to nothing is new; a file there that cannot be opened is not made
    // anew (and so never removed again), it is refused with the system's reason.
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) ThrowError(error);
    // A symbolic link whose file does not exist yet: the file is made where the link points, and
    // the link stays, as on Linux.
    fs::path missing = path;
    for (int hops = 0;; ++hops) {
      std::optional<fs::path> points_to = LinkTarget(missing);
      if (!points_to) return {Kind::kMissing, missing};
      if (hops == kMaxLinks) ThrowError(ERROR_CANT_RESOLVE_FILENAME);
      missing = *std::move(points_to);
    }
  }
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

std::string Shown(const Path& path) { return base::PathForMessage(path); }

Path WriteBeside(const Examined& examined, std::string_view bytes) {
  const fs::path folder = FolderOf(examined.file);
  fs::path temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = folder / fmt::format(".level-preview-{}-{}.tmp", GetCurrentProcessId(), attempt);
    created = CreateListed(temporary);
    if (created == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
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
  Handle device(CreateFileW(base::SystemPath(file).c_str(), GENERIC_WRITE,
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
    if (LinkListed(file, kept)) return kept;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS || attempt >= 100) ThrowError(error);
  }
}

Kept KeepAs(const Path& file, const Path& name) {
  const Handle in(CreateFileW(base::SystemPath(file).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in.valid()) ThrowError(GetLastError());
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(in.get(), &information)) ThrowError(GetLastError());
  const auto taken = [](DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
  };
  if (information.nNumberOfLinks <= 1) {
    if (LinkListed(file, name)) return Kept::kLinked;
    const DWORD error = GetLastError();
    if (taken(error)) return Kept::kNameTaken;
    ThrowError(error);
  }
  // Other names share the file: a link would change with them, so the backup is a copy.
  const HANDLE created = CreateListed(name);
  if (created == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (taken(error)) return Kept::kNameTaken;
    ThrowError(error);
  }
  Handle out(created);
  bool done = true;
  std::string block(65536, '\0');
  while (done) {
    DWORD got = 0;
    if (!ReadFile(in.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
      done = false;
    } else if (got == 0) {
      break;
    } else {
      done = WriteAll(out.get(), std::string_view(block.data(), got));
    }
  }
  if (done) done = FlushFileBuffers(out.get()) != 0;
  DWORD error = done ? ERROR_SUCCESS : GetLastError();
  if (!out.Close() && done) {
    done = false;
    error = GetLastError();
  }
  if (!done) {
    Remove(name);
    ThrowError(error);
  }
  return Kept::kCopied;
}

// MoveFileExW with MOVEFILE_WRITE_THROUGH returns once the rename is on disk: nothing is left.
void FlushFolder(const Path& /*folder*/) {}

void Rename(const Path& from, const Path& to, AfterRename after, const Path& kept) {
  const std::wstring source = base::SystemPath(from);
  const std::wstring target = base::SystemPath(to);
  const std::wstring old_file = kept.empty() ? std::wstring() : base::SystemPath(kept);
  const Step step;
  if (!MoveFileExW(source.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ThrowError(GetLastError());
  }
  watched.Drop(source);
  // Each fits: the slot of `from` is free now, and `to` is a name the system took.
  if (after == AfterRename::kRemoveTarget) {
    [[maybe_unused]] const bool listed = watched.Add(target, true);
  } else if (after == AfterRename::kPutBack) {
    watched.PutBackAs(old_file, target);
  } else {
    watched.Drop(old_file);
    if (after == AfterRename::kCommit) watched.Commit();
  }
}

void PutBack(const Path& kept, const Path& target) {
  const std::wstring old_file = base::SystemPath(kept);
  const std::wstring name = base::SystemPath(target);
  const Step step;
  if (!MoveFileExW(old_file.c_str(), name.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ThrowError(GetLastError());
  }
  watched.Drop(old_file);
}

bool Remove(const Path& path, std::string* reason) {
  const std::wstring name = base::SystemPath(path);
  const Step step;
  const bool removed = DeleteFileW(name.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
  if (!removed && reason != nullptr)
    *reason = base::os::ErrorText(static_cast<int>(GetLastError()));
  watched.Drop(name);
  return removed;
}

void StopWatching(const Path& path) {
  const std::wstring name = base::SystemPath(path);
  const Step step;
  watched.Drop(name);
}

void ActOnStop() {
  // Waits for the step in progress; kept, so that no step follows before the program ends.
  AcquireSRWLockExclusive(&watched_lock);
  watched.Act([](const wchar_t* name) { DeleteFileW(name); },
              [](const wchar_t* name, const wchar_t* to) {
                MoveFileExW(name, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
              });
}

}  // namespace file_system

std::string_view KeptByReplacement() {
  return "  The new file belongs to the user who runs level-preview; hard links to the old file\n"
         "  keep the old picture. A symbolic link stays: the file it points to is replaced, or\n"
         "  made where it does not exist yet.\n"
         "  Stopped by Ctrl-C, Ctrl-Break or the console closing, a run leaves every file as it\n"
         "  was (or, once the last rename is done, every one new) and nothing of its own behind.\n";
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
  const std::wstring a_full = base::SystemPath(a_path);
  const std::wstring b_full = base::SystemPath(b_path);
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

}  // namespace base
