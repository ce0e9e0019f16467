// The plugin's logger over the host's shared sinks.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <spdlog/fwd.h>

namespace Quillomarvence {

// Where the logger reports a sink that fails, and the clock that limits those reports. An empty
// member takes the default: std::chrono::steady_clock::now, and writing to standard error.
struct LogFailureReporting {
  std::function<std::chrono::steady_clock::time_point()> now;
  // Receives each finished report, one line ending in "\n".
  std::function<void(std::string_view)> report;
};

// The slot holding the plugin's logger; empty until CreatePluginLogger fills it. Whoever logs
// takes the logger from here at the moment of logging.
std::shared_ptr<spdlog::logger>& PluginLog();

// Builds the logger "Quillomarvence" over `sinks`. Lines read "%D %R [%n][%l] %v" in local time
// and end in CR LF; after each line at info or above every sink of the list is flushed.
// A sink that fails while writing or flushing is reported through `reporting`, as
// "[*** LOG ERROR #0001 ***] [2026-02-03 09:05:00] [Quillomarvence] {what}", the number counting
// every failure of this logger. A failure derived from std::exception is reported at most once
// every 60 seconds and never reaches the code that logged; any other failure is reported every
// time and passed on.
std::shared_ptr<spdlog::logger> MakePluginLogger(
    std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks, LogFailureReporting reporting = {});

// Stores in PluginLog, releasing any logger held there, a MakePluginLogger over a copy of the
// host's current sink list, reporting on standard error by the steady clock.
void CreatePluginLogger();

// Writes `text` unchanged (no braces or percent signs interpreted) as one error line through
// PluginLog. Does nothing while the slot is empty.
void LogError(std::string_view text);

}  // namespace Quillomarvence
