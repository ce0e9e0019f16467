// The host's sink list and the host's own lines, which it renders itself so that the shared sinks'
// formatters are never touched.
#include "sim/host/host_log.h"

#include <ctime>
#include <cstdio>
#include <exception>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <fmt/chrono.h>
#include <fmt/format.h>

#include "host/ark_api.h"
#include "sim/host/trace.h"

namespace sim {
namespace {

// Never destroyed: plugins may log while the process exits.
SinkList& Sinks() {
  static auto* sinks = new SinkList;
  return *sinks;
}

}  // namespace

void SetLogSinks(SinkList sinks) { Sinks() = std::move(sinks); }

void AddLogSink(std::shared_ptr<spdlog::sinks::sink> sink) { Sinks().push_back(std::move(sink)); }

const SinkList& LogSinks() { return Sinks(); }

void UseAsHostSink(spdlog::sinks::sink& sink) {
  sink.set_formatter(
      std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, ""));
}

std::string RenderHostLine(spdlog::level::level_enum level, std::string_view text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const auto name = spdlog::level::to_string_view(level);
  return fmt::format("{:%m/%d/%y %H:%M} [ArkApi][{}] {}\r\n", local,
                     std::string_view(name.data(), name.size()), text);
}

void LogHost(spdlog::level::level_enum level, std::string_view text) {
  const std::string line = RenderHostLine(level, text);
  const spdlog::details::log_msg message(spdlog::source_loc{}, "ArkApi", level,
                                         spdlog::string_view_t(line.data(), line.size()));
  const SinkList sinks = Sinks();  // a sink may change the list while it writes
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

namespace ArkApi {

const std::vector<std::shared_ptr<spdlog::sinks::sink>>& GetLogSinks() {
  sim::Trace("host: GetLogSinks");
  return sim::Sinks();
}

}  // namespace ArkApi
