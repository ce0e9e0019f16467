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

class HostLog {
 public:
  // Replaces the sink list (what ArkApi::GetLogSinks() returns). Loggers built over an earlier copy
  // keep their sinks.
  void SetSinks(SinkList sinks) { sinks_ = std::move(sinks); }
  void AddSink(std::shared_ptr<spdlog::sinks::sink> sink) { sinks_.push_back(std::move(sink)); }
  const SinkList& Sinks() const { return sinks_; }

  // Renders a host line and hands it to every sink whose level lets it through, then flushes each
  // sink. A failing sink is reported on standard error and does not stop the others.
  void Log(spdlog::level::level_enum level, std::string_view text) const;

 private:
  SinkList sinks_;
};

// Sets `sink` to write each message payload as it is, with nothing added: the contract of a host
// sink.
void UseAsHostSink(spdlog::sinks::sink& sink);

// The host's own line: "MM/DD/YY HH:MM [ArkApi][<level>] <text>" + CR LF, in local time.
std::string RenderHostLine(spdlog::level::level_enum level, std::string_view text);

}  // namespace sim
