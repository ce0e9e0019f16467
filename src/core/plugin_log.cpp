// A logger that renders its own lines, so the host's shared sinks are never reconfigured.
#include "core/plugin_log.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <spdlog/details/os.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/sink.h>

#include "host/ark_api.h"

namespace Quillomarvence {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kLoggerName = "Quillomarvence";
constexpr const char* kPattern = "%D %R [%n][%l] %v";
constexpr const char* kLineEnd = "\r\n";
constexpr std::chrono::seconds kReportInterval{60};

void WriteToStandardError(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Reports the failures of one logger's sinks. Safe on any thread without a lock: the counter and
// the time of the last limited report are atomics.
class SinkFailureReporter {
 public:
  SinkFailureReporter(std::string logger_name, LogFailureReporting reporting)
      : logger_name_(std::move(logger_name)),
        now_(reporting.now ? std::move(reporting.now) : [] { return SteadyClock::now(); }),
        report_(reporting.report ? std::move(reporting.report) : WriteToStandardError) {}

  // A failure derived from std::exception: counted always, reported unless another was reported
  // less than kReportInterval ago.
  void Standard(std::string_view what) noexcept {
    const std::size_t number = ++failures_;
    try {
      if (TakeReportSlot(now_())) Report(number, what);
    } catch (...) {
      // A report that cannot be made is dropped: the code that logged must not see it.
    }
  }

  // Any other failure: counted and reported every time; the caller passes the failure on.
  void Unknown() noexcept {
    const std::size_t number = ++failures_;
    try {
      Report(number, "Rethrowing unknown exception in logger");
    } catch (...) {
      // Dropped as above; the original failure still travels on.
    }
  }

  // For the library's own error path (formatting in its templated calls), which hands over only
  // a text, always while handling the failure. A standard exception is limited as above. One of
  // another kind reaches this path only on its way out of a write or flush, already reported
  // there; the library passes it on.
  void FromLibrary(const std::string& what) noexcept {
    if (const std::exception_ptr in_flight = std::current_exception()) {
      try {
        std::rethrow_exception(in_flight);
      } catch (const std::exception&) {
        // Reported below.
      } catch (...) {
        return;
      }
    }
    Standard(what);
  }

 private:
  using Rep = SteadyClock::rep;
  static constexpr Rep kNever = std::numeric_limits<Rep>::min();

  // True when a limited report may be made at `now`; records `now` as its time.
  bool TakeReportSlot(SteadyClock::time_point now) {
    using Unsigned = std::make_unsigned_t<Rep>;
    constexpr auto kInterval = static_cast<Unsigned>(
        std::chrono::duration_cast<SteadyClock::duration>(kReportInterval).count());
    const Rep ticks = now.time_since_epoch().count();
    Rep last = last_report_.load();
    do {
      // The difference is taken unsigned, where it is exact for ticks >= last and cannot overflow.
      const bool due = last == kNever ||
                       (ticks >= last &&
                        static_cast<Unsigned>(ticks) - static_cast<Unsigned>(last) >= kInterval);
      if (!due) return false;
    } while (!last_report_.compare_exchange_weak(last, ticks));
    return true;
  }

  // The line of the library's default handler, numbered by this logger's failures.
  void Report(std::size_t number, std::string_view what) {
    const std::tm local = spdlog::details::os::localtime(std::time(nullptr));
    char stamp[32];
    if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local) == 0) stamp[0] = '\0';
    report_(fmt::format("[*** LOG ERROR #{:04} ***] [{}] [{}] {{{}}}\n", number, stamp,
                        logger_name_, what));
  }

  const std::string logger_name_;
  const std::function<SteadyClock::time_point()> now_;
  const std::function<void(std::string_view)> report_;
  std::atomic<std::size_t> failures_{0};
  std::atomic<Rep> last_report_{kNever};
};

// spdlog lets each sink format lines with a formatter of its own, and setting a logger's pattern
// would replace the formatters of the shared sinks. This logger keeps the pattern to itself:
// it renders every line and hands each sink the finished line as the message. Every write and
// flush goes through its own failure reporter instead of the library's once-a-second default.
// The formatter keeps state between lines (its cached time), so rendering, handing on and
// flushing run under one lock, as a sink does its own work under its own.
class LineRenderingLogger final : public spdlog::logger {
 public:
  LineRenderingLogger(std::string name, std::vector<spdlog::sink_ptr> sinks,
                      LogFailureReporting reporting)
      : spdlog::logger(name, sinks.begin(), sinks.end()),
        formatter_(std::make_unique<spdlog::pattern_formatter>(
            kPattern, spdlog::pattern_time_type::local, kLineEnd)),
        reporter_(std::make_shared<SinkFailureReporter>(std::move(name), std::move(reporting))) {
    // Failures the library catches itself (formatting in its templated calls) reach the same
    // reporter. The handler holds the reporter, not the logger, so a copy stays valid.
    set_error_handler(
        [reporter = reporter_](const std::string& what) { reporter->FromLibrary(what); });
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::lock_guard lock(mutex_);
    spdlog::memory_buf_t line;
    if (Guarded([&] { formatter_->format(msg, line); })) {
      const spdlog::details::log_msg finished(msg.time, msg.source, msg.logger_name, msg.level,
                                              spdlog::string_view_t(line.data(), line.size()));
      for (auto& sink : sinks_) {
        if (sink->should_log(msg.level)) Guarded([&] { sink->log(finished); });
      }
    }
    if (should_flush_(msg)) FlushSinks();
  }

  void flush_() override {
    std::lock_guard lock(mutex_);
    FlushSinks();
  }

 private:
  void FlushSinks() {
    for (auto& sink : sinks_) Guarded([&] { sink->flush(); });
  }

  // Runs `step`; true when it completed. A standard exception is reported and ends there; any
  // other is reported and rethrown.
  template <typename Step>
  bool Guarded(Step&& step) {
    try {
      step();
      return true;
    } catch (const std::exception& error) {
      reporter_->Standard(error.what());
    } catch (...) {
      reporter_->Unknown();
      throw;
    }
    return false;
  }

  std::mutex mutex_;
  std::unique_ptr<spdlog::formatter> formatter_;
  std::shared_ptr<SinkFailureReporter> reporter_;
};

}  // namespace

std::shared_ptr<spdlog::logger>& PluginLog() {
  static std::shared_ptr<spdlog::logger> slot;
  return slot;
}

std::shared_ptr<spdlog::logger> MakePluginLogger(std::vector<spdlog::sink_ptr> sinks,
                                                 LogFailureReporting reporting) {
  auto logger =
      std::make_shared<LineRenderingLogger>(kLoggerName, std::move(sinks), std::move(reporting));
  logger->flush_on(spdlog::level::info);
  return logger;
}

void CreatePluginLogger() {
  const auto& sinks = ArkApi::GetLogSinks();
  PluginLog() = MakePluginLogger({sinks.begin(), sinks.end()});
}

void LogError(std::string_view text) {
  if (const auto& log = PluginLog()) {
    log->log(spdlog::source_loc{}, spdlog::level::err,
             spdlog::string_view_t(text.data(), text.size()));
  }
}

}  // namespace Quillomarvence
