// Text at the edge between the stand-in's programs and the system: the arguments a program was
// started with, the narrow text the system's narrow interfaces take (opening files, loading
// libraries, the host's GetCurrentDir), messages that must name a path exactly, and on Windows
// text and paths as the wide interfaces take them.
//
// On Linux narrow text is a path's bytes as they are. On Windows it is the process's ANSI code
// page, as every narrow Windows interface has it: UTF-8 where the program's manifest selects it
// (Windows 10 1903 and later), a legacy code page such as 1252 otherwise. One implementation file
// per system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The arguments after the program's name. Windows: read from the wide command line and written
// as UTF-8, whatever the code page; Linux: argv as given.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The path an argument of ProgramArguments names.
std::filesystem::path PathFromArgument(std::string_view argument);

// A path written for a message, every character kept: UTF-8 on Windows (a lone surrogate becomes
// U+FFFD) with the system's separator throughout, the bytes on Linux. For paths only: it changes
// separators, which text of any other kind must keep as written.
std::string PathForMessage(const std::filesystem::path& path);

// Narrow text (a plugin's, in the code page) as the host's text, UTF-8, every character as it was
// written, '/' and '\' included: converted from the code page on Windows, the bytes on Linux.
// Bytes that are no text in the code page come back as they are.
std::string TextFromNarrow(std::string_view narrow);

// The code page narrow text is in, as messages name it ("1252", "65001, UTF-8"); empty on Linux.
std::string NarrowCodePageName();

// `path` as narrow text. Nullopt when a character of it has no form in the code page (Windows:
// no best-fit substitutes, no '?').
std::optional<std::string> NarrowFromPath(const std::filesystem::path& path);

// The path narrow text names. Nullopt when the bytes are not text in the code page (Windows: an
// incomplete or unassigned multi-byte sequence).
std::optional<std::filesystem::path> PathFromNarrow(std::string_view narrow);

// "<what> cannot be written in this system's code page (<code page>)": why a path has no narrow
// form, `what` naming it (e.g. `the folder name "C:\Сервер"`).
std::string NotInCodePageText(std::string_view what);

// `text` (UTF-8) as one word of the system's shell, for a command line a person pastes: on Linux
// as it is when it holds only letters, digits and `_@%+=:,./-`, otherwise in POSIX single quotes
// (a quote in it as '\''); on Windows in "..." for cmd, always (no file name holds a '"').
std::string QuotedForShell(std::string_view text);

// The command line of the system's shell that copies the file `from` to `to` (UTF-8 paths, quoted
// by QuotedForShell) and never replaces a `to` that exists: `cp -n` on Linux, `copy /-y` (which
// asks first) in cmd on Windows.
std::string ShellCopyCommand(std::string_view from, std::string_view to);

// The file name of the program `name` on this system: `name`, or `name.exe` on Windows.
std::string ProgramFileName(std::string_view name);

// The folder that holds the running program's file; empty when the system cannot tell.
std::filesystem::path RunningProgramFolder();

// Writes one line of UTF-8 text (its line end included) to standard error: through the wide
// console interface when standard error is a Windows console, as the bytes otherwise.
void WriteErrorLine(std::string_view utf8_line);

// The code page a console is set to show: the process's ANSI code page, which the program's
// narrow text is in, or UTF-8 (65001), for a program whose console text is UTF-8 whatever the
// ANSI code page.
enum class ConsoleCodePage { kAnsi, kUtf8 };

// While it lives, a Windows console that standard output or error writes to shows text in the
// given code page as written: its output code page (the OEM one by default) is set to it, and the
// one before is restored at the end. Nothing on Linux, or where neither stream is a console.
class ConsoleShowsText {
 public:
  explicit ConsoleShowsText(ConsoleCodePage code_page);
  ~ConsoleShowsText();
  ConsoleShowsText(const ConsoleShowsText&) = delete;
  ConsoleShowsText& operator=(const ConsoleShowsText&) = delete;

 private:
  // The code page to restore; 0: none was changed. Windows only.
  [[maybe_unused]] unsigned previous_ = 0;
};

#ifdef _WIN32
// UTF-8 as the wide text of the Windows interfaces (UTF-16). Each byte that does not start a valid
// sequence becomes U+FFFD, as in Utf8ToUtf16.
std::wstring ToWide(std::string_view utf8);

// `path` as the wide file calls take it, made full by GetFullPathNameW (absolute, backslashes,
// `.` and `..` resolved): a relative name is resolved against the current folder here, and is
// never looked for along a search path (LoadLibraryW). A full path of MAX_PATH less 12 characters
// or more (the plain limit of a folder, with room for an 8.3 name) becomes its \\?\ form,
// \\?\UNC\server\share\... for a share, which the system neither limits nor rewrites. \\?\ and
// \\.\ (device) names come back exactly as given, and so does a name the system cannot make
// full (an empty one), which the call it is passed to then refuses with its own reason.
std::wstring SystemPath(const std::filesystem::path& path);
#endif

}  // namespace base
