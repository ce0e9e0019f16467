// server-sim: the stand-in dedicated server. Loads the plugins under --root, runs console lines
// from standard input, unloads the plugins at the end of input, on `quit` or on a stop signal.
// Exit status: 0 done, 1 it could not start or its standard output or a log output could not be
// written, 2 bad arguments.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <spdlog/sinks/basic_file_sink.h>

#include "base/checked_output.h"
#include "base/system_text.h"
#include "project_version.h"
#include "sim/console/console.h"
#include "sim/console/console_input.h"
#include "sim/console/console_io.h"
#include "sim/console/line_editor.h"
#include "sim/game/game_symbols.h"
#include "sim/host/host.h"
#include "sim/host/rand_state.h"
#include "sim/host/shared_library.h"
#include "sim/server/server_lock.h"

namespace {

constexpr int kUsageError = 2;
constexpr std::string_view kUsage =
    "usage: server-sim [--root DIR] [--seed N] [--trace] [--version] [--help]\n";
constexpr std::string_view kHelp =
    "  --root DIR  the server folder, which holds ArkApi/Plugins (default: the current folder)\n"
    "  --seed N    start the rolls' random sequence from seed N, 0 to 4294967295 (default 1: the\n"
    "              same sequence at every start, as the C library's rand has it)\n"
    "  --trace     print each host operation a plugin calls on standard output\n"
    "  --version   print the version\n"
    "  Console lines come from standard input until its end or quit; help lists the commands.\n"
    "  Exit status: 0 done, 1 server-sim could not start or could not write its output or its\n"
    "  log, 2 bad arguments.\n";

// Messages that name an argument or a folder keep every character of it, whatever the code page.
int Fail(std::string_view problem) {
  base::WriteErrorLine("server-sim: " + std::string(problem) + "\n");
  return 1;
}

int Usage(std::string_view problem) {
  base::WriteErrorLine("server-sim: " + std::string(problem) + "\n" + std::string(kUsage));
  return kUsageError;
}

// The status of a run that only prints: 0 when standard output took it all.
int PrintedStatus(base::CheckedOutput& output) {
  output.FlushAndCheck();
  return output.failed() ? Fail("cannot write the output: " + output.reason()) : 0;
}

// Where `path` is longer than a narrow open of a file reaches (Windows' MAX_PATH), a note that says
// so, for a message about a file that could not be made or opened there; empty otherwise.
std::string LengthNote(const std::filesystem::path& path) {
  const std::size_t limit = sim::NarrowPathLimit();
  std::error_code ignored;
  const std::size_t length = std::filesystem::absolute(path, ignored).native().size();
  if (limit == 0 || length <= limit) return {};
  return fmt::format(" (the path is {} characters long; a narrow open reaches {}, MAX_PATH)",
                     length, limit);
}

// Why a second server on the folder is refused, and what to do instead.
std::string HeldText(const std::filesystem::path& root, const sim::ServerLockResult& lock) {
  const std::string holder = lock.holder
                                 ? fmt::format("another server-sim (process id {})", *lock.holder)
                                 : std::string("another server-sim");
  return fmt::format(
      "{} is running on {}; one folder serves one server at a time: stop that one first, or "
      "start this one on another server folder with --root DIR",
      holder, base::PathForMessage(root));
}

// A seed of the C library's generator (srand's unsigned int): decimal digits, 0 to 4294967295.
std::optional<std::uint32_t> ParseSeed(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

struct Options {
  std::string root;
  bool root_given = false;
  bool trace = false;
  std::uint32_t seed = sim::kRandInitialState;
};

}  // namespace

// The whole run; main adds the last word on a failure nothing else caught.
static int Serve(int argc, char** argv) {
  // Before anything is opened: a log file must never become standard output.
  std::string closed;
  if (!sim::OpenClosedStandardDescriptors(closed)) return Fail(closed);
  base::CheckedOutput output(std::cout);
  // Every console line is UTF-8: plugin names and paths included, whatever the code page.
  const base::ConsoleShowsText console_text(base::ConsoleCodePage::kUtf8);
  std::vector<std::string> args;
  try {
    args = base::ProgramArguments(argc, argv);
  } catch (const std::exception& failure) {
    return Fail(failure.what());
  }
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--root") {
      if (i + 1 >= args.size()) return Usage("--root needs a directory");
      options.root = args[++i];
      options.root_given = true;
    } else if (arg.starts_with("--root=")) {
      options.root = std::string(arg.substr(7));
      options.root_given = true;
    } else if (arg == "--seed" || arg.starts_with("--seed=")) {
      if (arg == "--seed" && i + 1 >= args.size()) return Usage("--seed needs a number");
      const std::string_view text = arg == "--seed" ? std::string_view(args[++i]) : arg.substr(7);
      const std::optional<std::uint32_t> seed = ParseSeed(text);
      if (!seed) {
        return Usage("--seed takes a whole number from 0 to 4294967295, not '" + std::string(text) +
                     "'");
      }
      options.seed = *seed;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << kHelp;
      return PrintedStatus(output);
    } else if (arg == "--version") {
      std::cout << "server-sim " << qm::kProjectVersion << "\n";
      return PrintedStatus(output);
    } else {
      return Usage("unknown option '" + std::string(arg) + "'");
    }
  }
  if (options.root_given && options.root.empty()) return Usage("--root needs a directory");

  // Ctrl-C, SIGTERM and SIGHUP end the session as `quit` does, start-up included.
  sim::CatchStopSignals();

  // Let go last, after the host has taken everything down and written its last line.
  std::unique_ptr<sim::ServerLock> lock;
  std::optional<unsigned long> left_by;  // the last server on the folder, if it did not stop
  sim::Host host;
  sim::PublishGame(host);
  std::error_code error;
  const std::filesystem::path root = options.root_given ? base::PathFromArgument(options.root)
                                                        : std::filesystem::current_path(error);
  if (error) return Fail("cannot read the current folder: " + error.message());
  // The plugins get the folder as narrow text (GetCurrentDir) and open their files by it.
  const std::optional<std::string> narrow_root = base::NarrowFromPath(root);
  if (!narrow_root) {
    return Fail(base::NotInCodePageText("the folder name \"" + base::PathForMessage(root) + "\"") +
                ", in which the plugins name their files; run the server in a folder whose path "
                "has only characters of that code page, or on Windows 10 version 1903 or later, "
                "where server-sim uses UTF-8");
  }
  // Checked as the loader reads it, whatever the path's length.
  if (!sim::IsFolder(root)) {
    return Fail(base::PathForMessage(root) + " is not a directory");
  }
  if (options.root_given) host.SetCurrentDir(*narrow_root);
  // A folder without a plugins folder is most likely not the server folder: said at start, and no
  // logs folder is made there. The server still runs, with no plugins.
  // The plugins folder is looked for as the loader lists it, whatever the path's length.
  const bool server_folder = sim::IsFolder(root / "ArkApi" / "Plugins");
  if (!server_folder) {
    // Where the system could not tell (no access to ArkApi, say), its reason goes with it.
    std::error_code plugins_error;
    const bool told = std::filesystem::status(root / "ArkApi" / "Plugins", plugins_error).type() !=
                      std::filesystem::file_type::none;
    base::WriteErrorLine(
        "server-sim: no " + base::PathForMessage(std::filesystem::path("ArkApi") / "Plugins") +
        " folder in " + base::PathForMessage(root) +
        (told ? "" : " (" + plugins_error.message() + ")") +
        ", so no plugins to load and no log file; start server-sim in the server folder, or give "
        "it with --root DIR\n");
  }
  // One server per folder, taken before anything is made, loaded or logged there.
  const std::filesystem::path logs = root / "logs";
  const std::filesystem::path record = logs / "server-sim.lock";
  if (server_folder) {
    sim::ServerLockResult taken = sim::TakeServerLock(root, record);
    if (taken.held_by_another) return Fail(HeldText(root, taken));
    if (!taken.lock) return Fail("cannot take the server folder's lock: " + taken.problem);
    lock = std::move(taken.lock);
  }
  if (server_folder) std::filesystem::create_directories(logs, error);
  if (error) {
    return Fail("cannot create " + base::PathForMessage(logs) + ": " + error.message() +
                LengthNote(logs));
  }
  if (lock) {
    sim::ServerLockResult recorded;
    if (!lock->Record(record, recorded)) {
      if (recorded.held_by_another) return Fail(HeldText(root, recorded));
      return Fail("cannot take the server folder's lock: " + recorded.problem);
    }
    left_by = recorded.left_by;
  }

  // Each log output is checked: its first failed write is said once and fails the run.
  std::vector<std::shared_ptr<sim::CheckedSink>> log_outputs;
  const std::filesystem::path log_file = logs / "server.log";
  try {
    auto to_stderr = sim::MakeStandardErrorSink();
    sim::UseAsHostSink(*to_stderr);
    log_outputs.push_back(std::make_shared<sim::CheckedSink>(to_stderr, "standard error"));
    // The console shows what needs a person: warnings and errors. The file tells the whole story.
    log_outputs.back()->set_level(spdlog::level::warn);
    host.log().SetSinks({log_outputs.back()});
    if (server_folder) {
      // spdlog opens its file by a narrow name, as the plugins do; the root has one (see above).
      errno = 0;
      auto to_file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(
          base::NarrowFromPath(log_file).value_or(std::string()), false);
      sim::UseAsHostSink(*to_file);
      log_outputs.push_back(
          std::make_shared<sim::CheckedSink>(to_file, base::PathForMessage(log_file)));
      host.log().AddSink(log_outputs.back());
    }
  } catch (const std::exception& failure) {
    const int reason = errno;
    return Fail("cannot open the server log " + base::PathForMessage(log_file) + ": " +
                (reason != 0 ? std::generic_category().message(reason) : failure.what()) +
                LengthNote(logs / "server.log"));
  }
  // The rolls draw on this thread, the console's: its generator starts from the seed.
  sim::SetRandState(options.seed);
  host.log().Log(
      spdlog::level::info,
      fmt::format("server-sim {} started in {}, process id {}, roll seed {}", qm::kProjectVersion,
                  base::PathForMessage(root), sim::CurrentProcessId(), options.seed));
  if (left_by) {
    host.log().Log(spdlog::level::warn,
                   fmt::format("the last server-sim on this folder, process {}, ended without "
                               "stopping",
                               *left_by));
  }
  if (options.trace) host.SetTraceStream(&std::cout);

  // A server does not stop because its terminal or pipe went away or its disk is full: the first
  // failed write to standard output is said once, on standard error and in the log, the session
  // goes on (later writes are tried again) and the exit status says so at the end.
  // A log output that fails is said the same way, once, through the others.
  const auto check_output = [&output, &host, &log_outputs] {
    if (output.FlushAndCheck()) {
      host.log().Log(spdlog::level::err, "Cannot write the output: " + output.reason() +
                                             "; the server goes on and will exit with status 1");
    }
    for (const auto& sink : log_outputs) {
      const std::optional<std::string> failure = sink->TakeFailure();
      if (!failure) continue;
      const std::string text = "Cannot write the log to " + sink->shown() + ": " + *failure +
                               "; the server goes on and will exit with status 1";
      // Standard error is the console: a failure of its own is said in the log file.
      if (sink == log_outputs.front()) {
        host.log().Log(spdlog::level::err, text);
      } else {
        base::WriteErrorLine("server-sim: " + text + "\n");
      }
    }
  };
  const auto any_failed = [&output, &log_outputs] {
    bool failed = output.failed();
    for (const auto& sink : log_outputs) failed = failed || sink->failed();
    return failed;
  };

  host.plugins().AttachAll();
  check_output();

  const bool interactive = sim::StandardInputIsTerminal();
  sim::Console console(host, std::cout, &std::cerr, sim::StandardOutputIsTerminal());
  console.HintFailedPlugins();
  // At a terminal: a prompt, line editing and history. Read from a pipe: the lines as they come.
  const std::unique_ptr<sim::ConsoleInput> input =
      interactive ? sim::OpenLineEditor("> ", [&console] { return console.CommandNames(); })
                  : sim::OpenPlainInput();
  std::string line;
  std::string stop_reason;
  while (!sim::StopRequested()) {
    const sim::LineRead read = input->Read(line);
    if (read == sim::LineRead::kEnd) {
      if (!sim::StopRequested()) stop_reason = "end of input";
      break;
    }
    if (read == sim::LineRead::kOverlong) {
      host.log().Log(
          spdlog::level::info,
          fmt::format("Console: a line of more than {} bytes, ignored", sim::kMaxLineBytes));
      std::cout << "error: line too long (more than " << sim::kMaxLineBytes << " bytes); ignored"
                << std::endl;
      check_output();
      continue;
    }
    const bool keep_running = console.Execute(line);
    check_output();
    if (!keep_running) {
      stop_reason = "quit";
      break;
    }
  }
  if (stop_reason.empty()) stop_reason = sim::StopReason();

  host.log().Log(spdlog::level::info, "Stopping (" + stop_reason + "): unloading the plugins");
  host.plugins().DetachAll();
  host.SetTraceStream(nullptr);
  check_output();
  host.log().Log(spdlog::level::info, "server-sim stopped");
  check_output();
  return any_failed() ? 1 : 0;
}

// Every way out of a run that failed says why on standard error, an unforeseen exception too (the
// host, unwound on the way, has unloaded the plugins by then).
int main(int argc, char** argv) {
  try {
    return Serve(argc, argv);
  } catch (const std::exception& failure) {
    return Fail(std::string("stopped by an unexpected error: ") + failure.what());
  } catch (...) {
    return Fail("stopped by an unexpected error of unknown type");
  }
}
