// Plugin libraries on Linux: dlopen and dlclose, which know a library by its file (a link or a
// second name of it gives the handle it already has).
#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "sim/host/shared_library.h"

namespace sim {
namespace {

// Up to `size` bytes of `file` from `offset`; fewer where the file ends first.
std::vector<char> ReadAt(std::ifstream& file, std::uint64_t offset, std::uint64_t size) {
  std::vector<char> bytes;
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  if (!file) return bytes;
  bytes.resize(size);
  file.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return bytes;
}

template <typename T>
bool ReadStruct(const std::vector<char>& bytes, std::size_t at, T& value) {
  if (bytes.size() < sizeof(T) || at > bytes.size() - sizeof(T)) return false;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return true;
}

constexpr std::size_t Padded(std::size_t size) { return (size + 3) / 4 * 4; }

// The text of the note named "ArkApi" of type 1 in a PT_NOTE segment's bytes; empty when none.
std::string VersionInNotes(const std::vector<char>& notes) {
  constexpr std::string_view kOwner("ArkApi\0", 7);
  std::size_t at = 0;
  Elf64_Nhdr header{};
  while (ReadStruct(notes, at, header)) {
    at += sizeof header;
    const std::size_t name_room = Padded(header.n_namesz);
    const std::size_t text_room = Padded(header.n_descsz);
    if (name_room > notes.size() - at || text_room > notes.size() - at - name_room) break;
    const std::string_view name(notes.data() + at, header.n_namesz);
    const std::string_view text(notes.data() + at + name_room, header.n_descsz);
    at += name_room + text_room;
    if (name != kOwner || header.n_type != 1) continue;
    // The version and its terminating zero, nothing else: printable ASCII, at least one.
    if (text.size() < 2 || text.back() != '\0') return {};
    const std::string_view version = text.substr(0, text.size() - 1);
    for (const char c : version) {
      if (c <= ' ' || c > '~') return {};
    }
    return std::string(version);
  }
  return {};
}

// The ELF machine this host's code is built for: a plugin of any other cannot be loaded.
#if defined(__x86_64__)
constexpr std::uint16_t kThisMachine = EM_X86_64;
constexpr const char* kThisMachineName = "x86-64";
#elif defined(__aarch64__)
constexpr std::uint16_t kThisMachine = EM_AARCH64;
constexpr const char* kThisMachineName = "AArch64";
#else
#error "the ELF machine of this processor is not known here"
#endif

// The end of a table or a segment in the file, or nullopt when its numbers overflow.
std::optional<std::uint64_t> EndOf(std::uint64_t offset, std::uint64_t size) {
  if (size > UINT64_MAX - offset) return std::nullopt;
  return offset + size;
}

// Why the file at `path` is no whole ELF shared object for this machine; nullopt when it is one,
// or when it cannot be opened (dlopen then says why). dlopen maps the loaded segments as they
// are: a page of one that lies beyond the end of a file cut short kills the process with SIGBUS
// at its first touch, so the file is read here before dlopen sees it.
std::optional<std::string> WhyNotLoadable(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  const std::streamoff end = file ? static_cast<std::streamoff>(file.tellg()) : -1;
  if (end < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(end);
  if (size == 0) return "the file is empty (0 bytes); copy it again";
  const std::vector<char> start = ReadAt(file, 0, sizeof(Elf64_Ehdr));
  if (start.size() < SELFMAG || std::memcmp(start.data(), ELFMAG, SELFMAG) != 0) {
    return fmt::format("the file is not a shared library ({} bytes, no ELF header)", size);
  }
  const auto cut_short = [size](std::uint64_t whole) {
    return fmt::format("the file is cut short ({} of {} bytes); copy it again", size, whole);
  };
  const auto damaged = [](const char* part) {
    return fmt::format("the file is damaged (its {}); copy it again", part);
  };
  Elf64_Ehdr elf{};
  if (!ReadStruct(start, 0, elf)) return cut_short(sizeof elf);
  if (elf.e_ident[EI_CLASS] != ELFCLASS64 || elf.e_ident[EI_DATA] != ELFDATA2LSB ||
      elf.e_machine != kThisMachine) {
    return fmt::format(
        "the file is a library for another machine; this server loads 64-bit {} "
        "libraries",
        kThisMachineName);
  }
  if (elf.e_type != ET_DYN) {
    return fmt::format("the file is not a shared library (ELF type {})", elf.e_type);
  }
  const std::optional<std::uint64_t> headers_end =
      EndOf(elf.e_phoff, std::uint64_t{elf.e_phnum} * sizeof(Elf64_Phdr));
  if (elf.e_phentsize != sizeof(Elf64_Phdr) || !headers_end) return damaged("program headers");
  // The whole file reaches to the end of its program headers, of every loaded segment and of its
  // section headers, whichever ends last.
  std::uint64_t whole = std::max<std::uint64_t>(sizeof elf, *headers_end);
  if (elf.e_shoff != 0) {
    const std::optional<std::uint64_t> sections_end =
        EndOf(elf.e_shoff, std::uint64_t{elf.e_shnum} * elf.e_shentsize);
    if (!sections_end) return damaged("section headers");
    whole = std::max(whole, *sections_end);
  }
  const std::vector<char> headers =
      ReadAt(file, elf.e_phoff, std::uint64_t{elf.e_phnum} * sizeof(Elf64_Phdr));
  Elf64_Phdr segment{};
  for (std::size_t i = 0; ReadStruct(headers, i * sizeof segment, segment); ++i) {
    if (segment.p_type != PT_LOAD) continue;
    const std::optional<std::uint64_t> segment_end = EndOf(segment.p_offset, segment.p_filesz);
    if (!segment_end) return damaged("loaded segments");
    whole = std::max(whole, *segment_end);
  }
  if (size < whole) return cut_short(whole);
  return std::nullopt;
}

std::string DlError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown dlopen error";
}

}  // namespace

const char* PluginLibraryExtension() { return ".so"; }

void* OpenSharedLibrary(const std::filesystem::path& path, std::string& error) {
  if (std::optional<std::string> why = WhyNotLoadable(path)) {
    error = std::move(*why);
    return nullptr;
  }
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

// The version note the build writes into the file (cmake/linux/version_note.cpp.in), read from the
// file's program headers without loading it. A 64-bit file of this machine's byte order only, as
// any plugin this host can load.
std::string SharedLibraryVersion(const std::filesystem::path& path) {
  // No segment of notes is this large; anything larger is no plugin's.
  constexpr std::uint64_t kMostNoteBytes = 64 * 1024;
  constexpr std::uint16_t kMostHeaders = 256;
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr elf{};
  if (!ReadStruct(ReadAt(file, 0, sizeof elf), 0, elf)) return {};
  if (std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != ELFCLASS64 ||
      elf.e_ident[EI_DATA] != ELFDATA2LSB || elf.e_phentsize != sizeof(Elf64_Phdr) ||
      elf.e_phnum > kMostHeaders) {
    return {};
  }
  const std::vector<char> headers =
      ReadAt(file, elf.e_phoff, std::uint64_t{elf.e_phnum} * sizeof(Elf64_Phdr));
  Elf64_Phdr segment{};
  for (std::size_t i = 0; ReadStruct(headers, i * sizeof segment, segment); ++i) {
    if (segment.p_type != PT_NOTE || segment.p_filesz > kMostNoteBytes) continue;
    std::string version = VersionInNotes(ReadAt(file, segment.p_offset, segment.p_filesz));
    if (!version.empty()) return version;
  }
  return {};
}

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
