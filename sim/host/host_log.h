// The host's shared log sinks and the host's own log lines.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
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

// A host sink that hands every line and flush to the sink it wraps and keeps the first failure,
// so that the server can say once that one of its log outputs failed and end with status 1. The
// failure still reaches the caller: a plugin's logger reports it its own way.
class CheckedSink final : public spdlog::sinks::sink {
 public:
  // `shown` names the output in messages ("standard error", the log file's path).
  CheckedSink(std::shared_ptr<spdlog::sinks::sink> inner, std::string shown);

  void log(const spdlog::details::log_msg& message) override;
  void flush() override;
  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

  const std::string& shown() const { return shown_; }
  // Whether any write or flush has failed so far.
  bool failed() const;
  // The first failure's reason ("No space left on device"), handed out once: nullopt before a
  // failure and after it was taken.
  std::optional<std::string> TakeFailure();

 private:
  void Note(int error, const char* what);

  std::shared_ptr<spdlog::sinks::sink> inner_;
  std::string shown_;
  mutable std::mutex mutex_;  // guards the failure: a plugin may log from any thread
  std::optional<std::string> failure_;
  bool taken_ = false;
};

// The host's sink to standard error: each line goes to the system in one write call, whose result
// is checked, so a failed write throws spdlog::spdlog_ex with errno set to the system's reason
// (0 where the system's error has no errno: its text is the exception's). Nothing is held back,
// so a flush has nothing left to write.
std::shared_ptr<spdlog::sinks::sink> MakeStandardErrorSink();

// Writes `bytes` to standard error, all of them or throws spdlog::spdlog_ex as above. One
// implementation file per system.
void WriteStandardError(std::string_view bytes);

// Sets `sink` to write each message payload as it is, with nothing added: the contract of a host
// sink.
void UseAsHostSink(spdlog::sinks::sink& sink);

// The host's own line: "MM/DD/YY HH:MM [ArkApi][<level>] <text>" + CR LF, in local time.
std::string RenderHostLine(spdlog::level::level_enum level, std::string_view text);

}  // namespace sim
