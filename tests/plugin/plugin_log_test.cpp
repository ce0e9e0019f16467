// The plugin's logger: line format, verbatim messages, sink levels, flushing, shared sinks, and
// how it reports sinks that fail.
#include "core/plugin_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/details/os.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include "sim/host/host_log.h"
#include "support/recording_sink.h"
#include "support/test_host.h"

namespace Quillomarvence {
namespace {

using qm_test::RecordingSink;
using namespace std::chrono_literals;

// "MM/DD/YY HH:MM" of the local time now.
std::string LocalStamp() {
  const std::tm local = spdlog::details::os::localtime(std::time(nullptr));
  char text[32];
  std::strftime(text, sizeof text, "%m/%d/%y %H:%M", &local);
  return text;
}

class PluginLogTest : public testing::Test {
 protected:
  qm_test::TestHost host_;
  void TearDown() override { PluginLog().reset(); }
};

TEST_F(PluginLogTest, line_has_local_stamp_names_and_crlf_and_verbatim_text) {
  auto sink = std::make_shared<RecordingSink>();
  host_.log().SetSinks({sink});
  CreatePluginLogger();
  const std::string before = LocalStamp();
  LogError("syntax {} {0} %v %% {{ \"quoted\"");
  const std::string after = LocalStamp();

  const auto lines = sink->lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string tail = " [Quillomarvence][error] syntax {} {0} %v %% {{ \"quoted\"\r\n";
  EXPECT_TRUE(lines[0] == before + tail || lines[0] == after + tail) << lines[0];
}

TEST_F(PluginLogTest, sink_level_filters_lines_but_every_sink_is_flushed) {
  auto open = std::make_shared<RecordingSink>();
  auto strict = std::make_shared<RecordingSink>();
  strict->set_level(spdlog::level::critical);
  host_.log().SetSinks({open, strict});
  CreatePluginLogger();
  LogError("first");
  LogError("second");

  EXPECT_EQ(open->lines().size(), 2u);
  EXPECT_TRUE(strict->lines().empty());
  EXPECT_EQ(open->flushes(), 2);
  EXPECT_EQ(strict->flushes(), 2);
}

TEST_F(PluginLogTest, shared_sinks_keep_their_own_pattern_and_level) {
  auto sink = std::make_shared<RecordingSink>();
  sink->set_level(spdlog::level::warn);
  host_.log().SetSinks({sink});
  CreatePluginLogger();
  LogError("x");
  EXPECT_EQ(sink->formatter_changes(), 0);
  EXPECT_EQ(sink->level(), spdlog::level::warn);
  EXPECT_EQ(PluginLog()->level(), spdlog::level::info);
  EXPECT_EQ(PluginLog()->name(), "Quillomarvence");
}

TEST_F(PluginLogTest, sinks_added_to_the_host_later_are_not_seen) {
  auto early = std::make_shared<RecordingSink>();
  auto late = std::make_shared<RecordingSink>();
  host_.log().SetSinks({early});
  CreatePluginLogger();
  host_.log().AddSink(late);
  LogError("x");
  EXPECT_EQ(early->lines().size(), 1u);
  EXPECT_TRUE(late->lines().empty());
  EXPECT_EQ(late->flushes(), 0);
}

TEST_F(PluginLogTest, failing_sink_is_reported_not_thrown_and_others_still_write) {
  auto failing = std::make_shared<RecordingSink>();
  auto healthy = std::make_shared<RecordingSink>();
  failing->fail_writes(true);
  host_.log().SetSinks({failing, healthy});
  CreatePluginLogger();
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(LogError("x"));
  const std::string reported = testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("sink write failed"), std::string::npos);
  EXPECT_EQ(healthy->lines().size(), 1u);
}

TEST_F(PluginLogTest, recreating_releases_the_previous_logger_and_its_sinks) {
  auto sink = std::make_shared<RecordingSink>();
  host_.log().SetSinks({sink});
  CreatePluginLogger();
  std::weak_ptr<spdlog::logger> first = PluginLog();
  CreatePluginLogger();
  EXPECT_TRUE(first.expired());
  PluginLog().reset();
  EXPECT_EQ(sink.use_count(), 2);  // the test's and the host's list
  host_.log().SetSinks({});
  EXPECT_EQ(sink.use_count(), 1);
}

TEST_F(PluginLogTest, logging_without_a_logger_does_nothing) {
  PluginLog().reset();
  EXPECT_NO_THROW(LogError("x"));
}

enum class FailingStep { write, flush };
enum class Failure { standard, other };

// A sink whose writes or flushes all fail, with std::runtime_error or with a plain int.
class FailingSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  FailingSink(FailingStep step, Failure failure) : step_(step), failure_(failure) {}

 protected:
  void sink_it_(const spdlog::details::log_msg&) override {
    if (step_ == FailingStep::write) Fail("sink write failed");
  }
  void flush_() override {
    if (step_ == FailingStep::flush) Fail("sink flush failed");
  }

 private:
  void Fail(const char* what) {
    if (failure_ == Failure::standard) throw std::runtime_error(what);
    throw 7;
  }

  FailingStep step_;
  Failure failure_;
};

// The clock the logger's failure reports are limited by, and the reports it made.
struct FailureWatch {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::string> reports;

  LogFailureReporting Reporting() {
    return {[this] { return now; }, [this](std::string_view line) { reports.emplace_back(line); }};
  }
};

// A report line as the logging library's default handler writes it: number, local time, logger
// name, the failure's text in braces.
bool IsReport(const std::string& line, int number, const std::string& what) {
  static const std::regex shape(
      R"(\[\*\*\* LOG ERROR #(\d{4}) \*\*\*\] \[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )"
      R"(\[Quillomarvence\] \{(.*)\}\n)");
  std::smatch parts;
  return std::regex_match(line, parts, shape) && std::stoi(parts[1]) == number && parts[2] == what;
}

void LogLine(spdlog::logger& logger) {
  logger.log(spdlog::source_loc{}, spdlog::level::err, spdlog::string_view_t("line"));
}

TEST(plugin_log_test, standard_failure_is_reported_at_most_once_a_minute_and_never_thrown) {
  struct Step {
    FailingStep step;
    const char* what;
  };
  for (const Step& failing : {Step{FailingStep::write, "sink write failed"},
                              Step{FailingStep::flush, "sink flush failed"}}) {
    SCOPED_TRACE(failing.what);
    FailureWatch watch;
    auto healthy = std::make_shared<RecordingSink>();
    const auto logger =
        MakePluginLogger({std::make_shared<FailingSink>(failing.step, Failure::standard), healthy},
                         watch.Reporting());

    // Seconds after the first failure, and the reports made once that line is logged.
    const struct {
      std::chrono::seconds at;
      std::size_t reports;
    } timeline[] = {{0s, 1}, {59s, 1}, {60s, 2}, {119s, 2}, {120s, 3}};
    for (const auto& moment : timeline) {
      SCOPED_TRACE(moment.at.count());
      watch.now = std::chrono::steady_clock::time_point{} + moment.at;
      EXPECT_NO_THROW(LogLine(*logger));
      EXPECT_EQ(watch.reports.size(), moment.reports);
    }
    // The sink after the failing one gets every line; the number counts skipped failures too.
    EXPECT_EQ(healthy->lines().size(), 5u);
    EXPECT_EQ(healthy->flushes(), 5);
    ASSERT_EQ(watch.reports.size(), 3u);
    EXPECT_TRUE(IsReport(watch.reports[0], 1, failing.what)) << watch.reports[0];
    EXPECT_TRUE(IsReport(watch.reports[1], 3, failing.what)) << watch.reports[1];
    EXPECT_TRUE(IsReport(watch.reports[2], 5, failing.what)) << watch.reports[2];
  }
}

TEST(plugin_log_test, each_logger_keeps_its_own_report_limit) {
  FailureWatch watch;
  const auto failing = std::make_shared<FailingSink>(FailingStep::write, Failure::standard);
  const auto first = MakePluginLogger({failing}, watch.Reporting());
  const auto second = MakePluginLogger({failing}, watch.Reporting());
  LogLine(*first);
  watch.now += 1s;
  LogLine(*second);
  LogLine(*first);
  ASSERT_EQ(watch.reports.size(), 2u);
  EXPECT_TRUE(IsReport(watch.reports[1], 1, "sink write failed")) << watch.reports[1];
}

TEST(plugin_log_test, other_failure_is_reported_every_time_and_passed_on) {
  for (const FailingStep step : {FailingStep::write, FailingStep::flush}) {
    SCOPED_TRACE(step == FailingStep::write ? "write" : "flush");
    FailureWatch watch;
    const auto logger =
        MakePluginLogger({std::make_shared<FailingSink>(step, Failure::other)}, watch.Reporting());
    for (int number = 1; number <= 3; ++number) {
      EXPECT_THROW(LogLine(*logger), int);
      ASSERT_EQ(watch.reports.size(), static_cast<std::size_t>(number));
      EXPECT_TRUE(IsReport(watch.reports.back(), number, "Rethrowing unknown exception in logger"))
          << watch.reports.back();
    }
  }
}

TEST(plugin_log_test, formatting_calls_report_through_the_same_limit_once_per_failure) {
  FailureWatch watch;
  auto healthy = std::make_shared<RecordingSink>();
  const auto logger = MakePluginLogger({healthy}, watch.Reporting());
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(logger->error(fmt::runtime("{:d}"), "not a number"));
  watch.now += 59s;
  EXPECT_NO_THROW(logger->error(fmt::runtime("{:d}"), "not a number"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(watch.reports.size(), 1u);
  EXPECT_TRUE(healthy->lines().empty());

  // A failure of another kind leaves through the library's own handler too, but is reported once.
  FailureWatch other;
  const auto throwing = MakePluginLogger(
      {std::make_shared<FailingSink>(FailingStep::write, Failure::other)}, other.Reporting());
  EXPECT_THROW(throwing->error("{}", 1), int);
  EXPECT_EQ(other.reports.size(), 1u);
}

// A sink without a lock of its own, like the library's single-threaded sinks: it keeps its lines
// whole only when it is handed one line at a time, and notes when it is not.
class UnlockedSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  std::vector<std::string> lines;
  int flushes = 0;
  std::atomic<bool> overlapped{false};

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (busy_.exchange(true)) overlapped = true;
    lines.emplace_back(msg.payload.data(), msg.payload.size());
    std::this_thread::yield();
    busy_ = false;
  }
  void flush_() override { ++flushes; }

 private:
  std::atomic<bool> busy_{false};
};

// Console commands and the game may log on threads of their own. One logger renders, hands on and
// flushes one line at a time: its renderer keeps the time of the last line (each line here is a
// second after the one before, so each renews it), and a sink may have no lock of its own.
TEST(plugin_log_test, two_threads_log_one_line_at_a_time_through_one_logger) {
  auto sink = std::make_shared<UnlockedSink>();
  const auto logger = MakePluginLogger({sink});
  constexpr int kLinesEach = 2000;
  auto log = [&](const char* text) {
    auto stamp = spdlog::log_clock::now();
    for (int i = 0; i < kLinesEach; ++i) {
      stamp += 1s;
      logger->log(stamp, spdlog::source_loc{}, spdlog::level::err, spdlog::string_view_t(text));
    }
  };
  std::thread other(log, "from the other thread");
  log("from this thread");
  other.join();

  EXPECT_FALSE(sink->overlapped);
  ASSERT_EQ(sink->lines.size(), 2u * kLinesEach);
  static const std::regex shape(
      R"(\d\d/\d\d/\d\d \d\d:\d\d \[Quillomarvence\]\[error\] from (this|the other) thread\r\n)");
  for (const std::string& line : sink->lines) ASSERT_TRUE(std::regex_match(line, shape)) << line;
  EXPECT_EQ(sink->flushes, 2 * kLinesEach);
}

}  // namespace
}  // namespace Quillomarvence
