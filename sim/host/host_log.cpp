// The host's own lines, which it renders itself so that the shared sinks' formatters are never
// touched.
#include "sim/host/host_log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <system_error>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

namespace sim {
namespace {

class StandardErrorSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    WriteStandardError(std::string_view(line.data(), line.size()));
  }
  void flush_() override {}
};

}  // namespace

std::shared_ptr<spdlog::sinks::sink> MakeStandardErrorSink() {
  return std::make_shared<StandardErrorSink>();
}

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

CheckedSink::CheckedSink(std::shared_ptr<spdlog::sinks::sink> inner, std::string shown)
    : inner_(std::move(inner)), shown_(std::move(shown)) {}

// errno is cleared before each call, so that a failure that sets none is not given an earlier
// call's reason; it is read first thing in the handler, before anything else can change it.
void CheckedSink::log(const spdlog::details::log_msg& message) {
  errno = 0;
  try {
    inner_->log(message);
  } catch (const std::exception& failure) {
    Note(errno, failure.what());
    throw;
  }
}

void CheckedSink::flush() {
  errno = 0;
  try {
    inner_->flush();
  } catch (const std::exception& failure) {
    Note(errno, failure.what());
    throw;
  }
}

void CheckedSink::set_pattern(const std::string& pattern) { inner_->set_pattern(pattern); }

void CheckedSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  inner_->set_formatter(std::move(formatter));
}

bool CheckedSink::failed() const {
  std::lock_guard lock(mutex_);
  return failure_.has_value();
}

std::optional<std::string> CheckedSink::TakeFailure() {
  std::lock_guard lock(mutex_);
  if (!failure_ || taken_) return std::nullopt;
  taken_ = true;
  return failure_;
}

void CheckedSink::Note(int error, const char* what) {
  std::lock_guard lock(mutex_);
  if (failure_) return;
  // The system's reason where the failed call gave one; the sink's own text otherwise.
  failure_ = error != 0 ? std::generic_category().message(error) : std::string(what);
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
      // A checked sink's failure is the server's to report, once.
      if (dynamic_cast<const CheckedSink*>(sink.get()) == nullptr)
        std::fprintf(stderr, "ArkApi: a log sink failed: %s\n", error.what());
    }
  }
}

}  // namespace sim
