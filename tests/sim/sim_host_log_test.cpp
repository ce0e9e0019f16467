// The host's sink list and the host's own log lines.
#include "sim/host/host_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ostream_sink.h>

#include "host/ark_api.h"
#include "support/recording_sink.h"
#include "support/test_host.h"

namespace {

using qm_test::RecordingSink;

class sim_host_log_test : public testing::Test {
 protected:
  qm_test::TestHost host_;
};

TEST_F(sim_host_log_test, host_lines_are_stamped_named_and_end_in_crlf) {
  const std::regex format(
      R"(\d\d/\d\d/\d\d \d\d:\d\d \[ArkApi\]\[(error|warning|info)\] a \{\} %v text\r\n)");
  for (const auto level : {spdlog::level::err, spdlog::level::warn, spdlog::level::info}) {
    const std::string line = sim::RenderHostLine(level, "a {} %v text");
    EXPECT_TRUE(std::regex_match(line, format)) << line;
  }
}

TEST_F(sim_host_log_test, sinks_get_the_finished_line_by_their_level_and_are_flushed) {
  auto open = std::make_shared<RecordingSink>();
  auto strict = std::make_shared<RecordingSink>();
  strict->set_level(spdlog::level::critical);
  host_.log().SetSinks({open, strict});
  host_.log().Log(spdlog::level::err, "Failed to load plugin X: why");
  ASSERT_EQ(open->lines().size(), 1u);
  EXPECT_TRUE(open->lines()[0].ends_with(" [ArkApi][error] Failed to load plugin X: why\r\n"));
  EXPECT_TRUE(strict->lines().empty());
  EXPECT_EQ(open->flushes(), 1);
  EXPECT_EQ(strict->flushes(), 1);
  EXPECT_EQ(open->formatter_changes(), 0);
}

TEST_F(sim_host_log_test, a_failing_sink_does_not_stop_the_others) {
  auto failing = std::make_shared<RecordingSink>();
  auto healthy = std::make_shared<RecordingSink>();
  failing->fail_writes(true);
  host_.log().SetSinks({failing, healthy});
  EXPECT_NO_THROW(host_.log().Log(spdlog::level::err, "still written"));
  EXPECT_EQ(healthy->lines().size(), 1u);
}

TEST_F(sim_host_log_test, the_list_handed_out_follows_later_changes_and_is_traced) {
  std::ostringstream trace;
  host_.SetTraceStream(&trace);
  auto first = std::make_shared<RecordingSink>();
  auto second = std::make_shared<RecordingSink>();
  host_.log().SetSinks({first});
  const auto& list = ArkApi::GetLogSinks();
  const auto copy = list;
  host_.log().AddSink(second);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(trace.str(), "host: GetLogSinks\n");
  EXPECT_EQ(&host_.log().Sinks(), &list);
  EXPECT_EQ(trace.str(), "host: GetLogSinks\n");
}

TEST_F(sim_host_log_test, a_host_sink_writes_payloads_unchanged) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  sim::UseAsHostSink(*sink);
  host_.log().SetSinks({sink});
  host_.log().Log(spdlog::level::warn, "host line");
  spdlog::logger plugin("Plugin", sink);
  plugin.info("already finished\r\n");
  const std::string text = out.str();
  EXPECT_TRUE(std::regex_match(
      text,
      std::regex(
          R"(\d\d/\d\d/\d\d \d\d:\d\d \[ArkApi\]\[warning\] host line\r\nalready finished\r\n)")))
      << text;
}

// A sink whose writes or flushes fail, leaving errno as a failing device would (0: untouched).
class FailingSink final : public spdlog::sinks::sink {
 public:
  FailingSink(bool writes, bool flushes, int error)
      : writes_(writes), flushes_(flushes), error_(error) {}
  void log(const spdlog::details::log_msg&) override {
    ++write_calls;
    if (writes_) Fail("write failed");
  }
  void flush() override {
    if (flushes_) Fail("flush failed");
  }
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
  int write_calls = 0;

 private:
  void Fail(const char* what) const {
    if (error_ != 0) errno = error_;
    throw std::runtime_error(what);
  }
  bool writes_, flushes_;
  int error_;
};

// The first failure of a checked sink is kept with the system's reason, or the sink's own text
// when the failing call set no errno (not an earlier call's reason); the failure still reaches the
// caller.
TEST_F(sim_host_log_test, a_checked_sink_keeps_its_first_failure_for_one_report) {
  const struct {
    const char* label;
    bool writes, flushes;
    int error;
    std::string reason;
  } cases[] = {
      {"a write, with errno", true, false, ENOSPC, "No space left on device"},
      {"a write, without", true, false, 0, "write failed"},
      {"a flush, with errno", false, true, EFBIG, "File too large"},
      {"a flush, without", false, true, 0, "flush failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto inner = std::make_shared<FailingSink>(c.writes, c.flushes, c.error);
    sim::CheckedSink checked(inner, "the file");
    const spdlog::details::log_msg message(spdlog::source_loc{}, "Plugin", spdlog::level::err,
                                           "line");
    EXPECT_FALSE(checked.failed());
    EXPECT_EQ(checked.TakeFailure(), std::nullopt);
    errno = EEXIST;  // an earlier call's failure
    EXPECT_THROW(
        {
          checked.log(message);
          checked.flush();
        },
        std::runtime_error);
    EXPECT_EQ(inner->write_calls, 1);
    EXPECT_TRUE(checked.failed());
    // A later failure of another kind does not replace the first.
    errno = EACCES;
    EXPECT_THROW(
        {
          checked.log(message);
          checked.flush();
        },
        std::runtime_error);
    EXPECT_EQ(checked.TakeFailure(), c.reason);
    EXPECT_EQ(checked.TakeFailure(), std::nullopt);
    EXPECT_TRUE(checked.failed());
    EXPECT_EQ(checked.shown(), "the file");
  }
}

// The host reports a checked sink's failure itself, so its log lines do not say it again on
// standard error; the other sinks still get the line. Pattern and formatter go to the sink inside.
TEST_F(sim_host_log_test, a_checked_sink_passes_everything_through) {
  auto recording = std::make_shared<RecordingSink>();
  auto checked = std::make_shared<sim::CheckedSink>(recording, "recording");
  auto failing = std::make_shared<RecordingSink>();
  failing->fail_writes(true);
  auto checked_failing = std::make_shared<sim::CheckedSink>(failing, "failing");
  host_.log().SetSinks({checked_failing, checked});
  testing::internal::CaptureStderr();
  host_.log().Log(spdlog::level::warn, "host line");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(recording->lines().size(), 1u);
  EXPECT_TRUE(recording->lines()[0].ends_with(" [ArkApi][warning] host line\r\n"));
  EXPECT_EQ(recording->flushes(), 1);
  EXPECT_EQ(checked_failing->TakeFailure(), "sink write failed");
  checked->set_pattern("%v");  // the recording sink counts its pattern and the formatter made of it
  EXPECT_EQ(recording->formatter_changes(), 2);
  checked->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
  EXPECT_EQ(recording->formatter_changes(), 3);
}

}  // namespace
