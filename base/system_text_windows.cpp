// Text at the system's edge on Windows: paths and arguments stay wide inside the programs; narrow
// text is converted from and to the process's ANSI code page once, where it is handed over.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <climits>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/system_text.h"
#include "base/utf.h"

namespace base {
namespace {

// wchar_t is a UTF-16 unit on Windows; the UTF helpers take char16_t.
std::u16string ToUtf16(std::wstring_view wide) { return {wide.begin(), wide.end()}; }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// A plain path reaches MAX_PATH less the room of an 8.3 file name (12): the limit of a folder's
// path, so that every file in it is reached too.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

// Names the system takes without making them full: \\?\ (no limit, no rewriting) and \\.\ (a
// device).
bool IsLiteralName(std::wstring_view path) {
  return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\");
}

// GetFullPathNameW's result; nullopt when it fails.
std::optional<std::wstring> FullPath(const std::wstring& path) {
  std::wstring full;
  DWORD needed = MAX_PATH;
  // A buffer too small gets the size the result needs (its terminating zero included), which
  // grows when the current folder changes in between; one large enough gets the length.
  do {
    full.resize(needed);
    needed = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (needed == 0) return std::nullopt;
  } while (needed > full.size());
  full.resize(needed);
  return full;
}

// Narrow text in the ANSI code page as UTF-16; nullopt when the bytes are not text in it (an
// incomplete or unassigned multi-byte sequence).
std::optional<std::wstring> WideFromNarrow(std::string_view narrow) {
  if (narrow.empty()) return std::wstring();
  if (narrow.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(narrow.size());
  const int size =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), length, wide.data(), size) !=
      size) {
    return std::nullopt;
  }
  return wide;
}

}  // namespace

std::wstring ToWide(std::string_view utf8) {
  const std::u16string utf16 = Utf8ToUtf16(utf8);
  return {utf16.begin(), utf16.end()};
}

std::wstring SystemPath(const std::filesystem::path& path) {
  const std::wstring& given = path.native();
  if (IsLiteralName(given)) return given;
  std::optional<std::wstring> full = FullPath(given);
  if (!full) return given;
  // //./COM1 and the like are made device names by GetFullPathNameW.
  if (IsLiteralName(*full) || full->size() < kPlainPathLimit) return *std::move(full);
  if (full->starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full->substr(2);
  return L"\\\\?\\" + *full;
}

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  // argv is the command line in the ANSI code page, where a legacy one loses characters.
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "reading the command line");
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf16ToUtf8(ToUtf16(words[i])));
  LocalFree(words);
  return arguments;
}

std::filesystem::path PathFromArgument(std::string_view argument) {
  return std::filesystem::path(ToWide(argument));
}

std::string PathForMessage(const std::filesystem::path& path) {
  std::filesystem::path shown = path;
  return Utf16ToUtf8(ToUtf16(shown.make_preferred().native()));
}

std::string TextFromNarrow(std::string_view narrow) {
  const std::optional<std::wstring> wide = WideFromNarrow(narrow);
  return wide ? Utf16ToUtf8(ToUtf16(*wide)) : std::string(narrow);
}

std::string NarrowCodePageName() {
  const UINT code_page = GetACP();
  return code_page == CP_UTF8 ? "65001, UTF-8" : std::to_string(code_page);
}

std::optional<std::string> NarrowFromPath(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return std::string();
  if (wide.size() > INT_MAX) return std::nullopt;
  const UINT code_page = GetACP();
  // UTF-8 takes neither the best-fit flag nor a default character (the call fails with them);
  // it reports a lone surrogate instead.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* const report_default = utf8 ? nullptr : &used_default;
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, nullptr,
                                       report_default);
  if (size <= 0 || used_default) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(size), '\0');
  const int written = WideCharToMultiByte(code_page, flags, wide.data(), length, narrow.data(),
                                          size, nullptr, report_default);
  if (written != size || used_default) return std::nullopt;
  return narrow;
}

std::optional<std::filesystem::path> PathFromNarrow(std::string_view narrow) {
  std::optional<std::wstring> wide = WideFromNarrow(narrow);
  if (!wide) return std::nullopt;
  return std::filesystem::path(*std::move(wide));
}

std::string NotInCodePageText(std::string_view what) {
  return std::string(what) + " cannot be written in this system's code page (" +
         NarrowCodePageName() + ")";
}

std::string QuotedForShell(std::string_view text) {
  // cmd keeps what is inside the quotes as it is; the program's own reading of its command line
  // then takes backslashes before the closing quote as escaping it, so those are doubled.
  const std::size_t trailing = text.size() - (text.find_last_not_of('\\') + 1);
  return "\"" + std::string(text) + std::string(trailing, '\\') + "\"";
}

std::string ShellCopyCommand(std::string_view from, std::string_view to) {
  return "copy /-y " + QuotedForShell(from) + " " + QuotedForShell(to);
}

std::string ProgramFileName(std::string_view name) { return std::string(name) + ".exe"; }

std::filesystem::path RunningProgramFolder() {
  // Room for the longest path the system has, 32767 characters, and the terminating zero: the
  // name always fits whole.
  std::wstring name(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  if (length == 0) return {};
  return std::filesystem::path(name.substr(0, length)).parent_path();
}

void WriteErrorLine(std::string_view utf8_line) {
  std::fflush(stderr);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(error)) {
    // The console shows every character it is given wide, whatever its code page.
    const std::wstring wide = ToWide(utf8_line);
    DWORD written = 0;
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(utf8_line.data(), 1, utf8_line.size(), stderr);
  std::fflush(stderr);
}

namespace {

// Sets the output code page of a console that standard output or error writes to; the one it
// had, or 0 when none was changed.
UINT SetConsoleOutputTo(UINT code_page) {
  if (!IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)) && !IsConsole(GetStdHandle(STD_ERROR_HANDLE))) {
    return 0;
  }
  const UINT current = GetConsoleOutputCP();
  if (current == 0 || current == code_page || SetConsoleOutputCP(code_page) == 0) return 0;
  return current;
}

void RestoreConsoleOutput(UINT previous) {
  if (previous == 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  SetConsoleOutputCP(previous);
}

}  // namespace

ConsoleShowsText::ConsoleShowsText(ConsoleCodePage code_page)
    : previous_(SetConsoleOutputTo(code_page == ConsoleCodePage::kUtf8 ? CP_UTF8 : GetACP())) {}
ConsoleShowsText::~ConsoleShowsText() { RestoreConsoleOutput(previous_); }

}  // namespace base
