// server-sim: the stand-in dedicated server. Loads the plugins under --root, runs console lines
// from standard input, unloads the plugins at the end of input or on `quit`.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "sim/console/console.h"
#include "sim/console/console_input.h"
#include "sim/console/console_io.h"
#include "sim/console/line_editor.h"
#include "sim/game/game_symbols.h"
#include "sim/host/host.h"

namespace {

constexpr int kUsageError = 2;

int Usage(std::string_view problem) {
  std::cerr << "server-sim: " << problem << "\n"
            << "usage: server-sim [--root DIR] [--trace]\n";
  return kUsageError;
}

struct Options {
  std::string root;
  bool root_given = false;
  bool trace = false;
};

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a log file must never become standard output.
  if (!sim::OpenClosedStandardDescriptors()) return 1;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--root") {
      if (i + 1 >= argc) return Usage("--root needs a directory");
      options.root = argv[++i];
      options.root_given = true;
    } else if (arg.starts_with("--root=")) {
      options.root = std::string(arg.substr(7));
      options.root_given = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << "usage: server-sim [--root DIR] [--trace]\n";
      return 0;
    } else {
      return Usage("unknown option '" + std::string(arg) + "'");
    }
  }
  if (options.root_given && options.root.empty()) return Usage("--root needs a directory");

  // Ctrl-C and SIGTERM end the session as `quit` does, start-up included.
  sim::CatchStopSignals();

  sim::Host host;
  sim::PublishGame(host);
  if (options.root_given) host.SetCurrentDir(options.root);
  const std::string root =
      options.root_given ? options.root : std::filesystem::current_path().string();
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) {
    std::cerr << "server-sim: " << root << " is not a directory\n";
    return 1;
  }
  const std::filesystem::path logs = std::filesystem::path(root) / "logs";
  std::filesystem::create_directories(logs, error);
  if (error) {
    std::cerr << "server-sim: cannot create " << logs.string() << ": " << error.message() << "\n";
    return 1;
  }

  try {
    auto to_stderr = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto to_file =
        std::make_shared<spdlog::sinks::basic_file_sink_mt>((logs / "server.log").string(), false);
    sim::UseAsHostSink(*to_stderr);
    sim::UseAsHostSink(*to_file);
    host.log().SetSinks({to_stderr, to_file});
  } catch (const std::exception& failure) {
    std::cerr << "server-sim: cannot open the server log: " << failure.what() << "\n";
    return 1;
  }
  if (options.trace) host.SetTraceStream(&std::cout);

  host.plugins().AttachAll();

  const bool interactive = sim::StandardInputIsTerminal();
  sim::Console console(host, std::cout, &std::cerr, sim::StandardOutputIsTerminal());
  console.HintFailedPlugins();
  // At a terminal: a prompt, line editing and history. Read from a pipe: the lines as they come.
  const std::unique_ptr<sim::ConsoleInput> input =
      interactive ? sim::OpenLineEditor("> ", [&console] { return console.CommandNames(); })
                  : sim::OpenPlainInput();
  std::string line;
  while (!sim::StopRequested()) {
    const sim::LineRead read = input->Read(line);
    if (read == sim::LineRead::kEnd) break;
    if (read == sim::LineRead::kOverlong) {
      std::cout << "error: line too long (more than " << sim::kMaxLineBytes << " bytes); ignored"
                << std::endl;
      continue;
    }
    if (!console.Execute(line)) break;
  }

  host.plugins().DetachAll();
  host.SetTraceStream(nullptr);
  std::cout.flush();
  return 0;
}
