// The host's shared log sinks and the host's own log lines.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>
#include <spdlog/sinks/sink.h>

namespace sim {

using SinkList = std::vector<std::shared_ptr<spdlog::sinks::sink>>;

// Replaces the host's sink list (what ArkApi::GetLogSinks() returns) with `sinks`. Loggers built
// over an earlier copy keep their sinks.
void SetLogSinks(SinkList sinks);

// Appends one sink to the host's list.
void AddLogSink(std::shared_ptr<spdlog::sinks::sink> sink);

// The host's list, without tracing the access.
const SinkList& LogSinks();

// Sets `sink` to write each message payload as it is, with nothing added: the contract of a
// host sink.
void UseAsHostSink(spdlog::sinks::sink& sink);

// The host's own line: "MM/DD/YY HH:MM [ArkApi][<level>] <text>" + CR LF, in local time.
std::string RenderHostLine(spdlog::level::level_enum level, std::string_view text);

// Renders a host line and hands it to every sink of the list whose level lets it through, then
// flushes each sink. A failing sink is reported on standard error and does not stop the others.
void LogHost(spdlog::level::level_enum level, std::string_view text);

}  // namespace sim
