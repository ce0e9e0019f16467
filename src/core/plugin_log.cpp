// A logger that renders its own lines, so the host's shared sinks are never reconfigured.
#include "core/plugin_log.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/sink.h>

#include "host/ark_api.h"

namespace Quillomarvence {
namespace {

constexpr const char* kLoggerName = "Quillomarvence";
constexpr const char* kPattern = "%D %R [%n][%l] %v";
constexpr const char* kLineEnd = "\r\n";

// spdlog lets each sink format lines with a formatter of its own, and setting a logger's pattern
// would replace the formatters of the shared sinks. This logger keeps the pattern to itself:
// it renders every line and hands each sink the finished line as the message.
class LineRenderingLogger final : public spdlog::logger {
 public:
  template <typename It>
  LineRenderingLogger(std::string name, It first, It last)
      : spdlog::logger(std::move(name), first, last),
        formatter_(std::make_unique<spdlog::pattern_formatter>(
            kPattern, spdlog::pattern_time_type::local, kLineEnd)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    const spdlog::details::log_msg finished(msg.time, msg.source, msg.logger_name, msg.level,
                                            spdlog::string_view_t(line.data(), line.size()));
    for (auto& sink : sinks_) {
      if (sink->should_log(msg.level)) {
        // The library's own error handling: a standard exception is reported on standard error
        // (rate-limited) and swallowed, anything else reported and passed on.
        try {
          sink->log(finished);
        } catch (const std::exception& error) {
          err_handler_(error.what());
        } catch (...) {
          err_handler_("Rethrowing unknown exception in logger");
          throw;
        }
      }
    }
    if (should_flush_(msg)) flush_();
  }

 private:
  std::unique_ptr<spdlog::formatter> formatter_;
};

}  // namespace

std::shared_ptr<spdlog::logger>& PluginLog() {
  static std::shared_ptr<spdlog::logger> slot;
  return slot;
}

void CreatePluginLogger() {
  const auto& sinks = ArkApi::GetLogSinks();
  auto& slot = PluginLog();
  slot = std::make_shared<LineRenderingLogger>(kLoggerName, sinks.begin(), sinks.end());
  slot->flush_on(spdlog::level::info);
}

void LogError(std::string_view text) {
  if (const auto& log = PluginLog()) {
    log->log(spdlog::source_loc{}, spdlog::level::err, spdlog::string_view_t(text.data(), text.size()));
  }
}

}  // namespace Quillomarvence
