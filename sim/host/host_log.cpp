// The host's own lines, which it renders itself so that the shared sinks' formatters are never
// touched.
#include "sim/host/host_log.h"

#include <cstdio>
#include <ctime>
#include <exception>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>

namespace sim {

void UseAsHostSink(spdlog::sinks::sink& sink) {
  sink.set_formatter(
      std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, ""));
}

std::string RenderHostLine(spdlog::level::level_enum level, std::string_view text) {
  const std::tm local = spdlog::details::os::localtime(std::time(nullptr));
  const auto name = spdlog::level::to_string_view(level);
  return fmt::format("{:%m/%d/%y %H:%M} [ArkApi][{}] {}\r\n", local,
                     std::string_view(name.data(), name.size()), text);
}

void HostLog::Log(spdlog::level::level_enum level, std::string_view text) const {
  const std::string line = RenderHostLine(level, text);
  const spdlog::details::log_msg message(spdlog::source_loc{}, "ArkApi", level,
                                         spdlog::string_view_t(line.data(), line.size()));
  const SinkList sinks = sinks_;  // a sink may change the list while it writes
  for (const auto& sink : sinks) {
    try {
      if (sink->should_log(level)) sink->log(message);
      sink->flush();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "ArkApi: a log sink failed: %s\n", error.what());
    }
  }
}

}  // namespace sim
