// The plugin's logger: line format, verbatim messages, sink levels, flushing, shared sinks.
#include "core/plugin_log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include <spdlog/logger.h>

#include "sim/host/host_log.h"
#include "support/recording_sink.h"
#include "support/test_host.h"

namespace Quillomarvence {
namespace {

using qm_test::RecordingSink;

// "MM/DD/YY HH:MM" of the local time now.
std::string LocalStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, where localtime would return a shared static one.
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%m/%d/%y %H:%M", &local);
  return text;
}

class PluginLogTest : public testing::Test {
 protected:
  qm_test::TestHost host_;
  // The logger is global and holds the sinks it was created with, so it is dropped before the next
  // test sets up its own.
  void TearDown() override {
    PluginLog().reset();
  }
};

// The stamp has minute resolution and the minute may turn during the call, so the line may carry
// the stamp taken before or the one taken after.
TEST_F(PluginLogTest, line_has_local_stamp_names_and_crlf_and_verbatim_text) {
  auto sink = std::make_shared<RecordingSink>();
  host_.log().SetSinks({sink});
  CreatePluginLogger();
  const std::string before = LocalStamp();
  // The text mixes fmt placeholders with spdlog pattern flags; each would be changed or rejected
  // if the message were treated as a format or a pattern.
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
  // Errors rank below critical, so this sink drops both lines, yet it is still flushed once per
  // logged line.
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
  // The sinks belong to the host too, so setting a pattern through the plugin's logger would
  // change the host's lines as well. The logger's own level, info, is separate from the sink's
  // warn.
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
  // The logger takes the host's sink list as it stands at creation, so a sink added afterwards
  // gets neither lines nor flushes until the logger is created again.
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
  // The failing sink comes first, so the healthy one gets its line only if the logger carries on
  // after the exception.
  host_.log().SetSinks({failing, healthy});
  CreatePluginLogger();
  // With no handler set, spdlog reports a sink's exception on stderr, so the report is captured
  // there.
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
  // A weak pointer lets the test watch the first logger without keeping it alive.
  std::weak_ptr<spdlog::logger> first = PluginLog();
  CreatePluginLogger();
  EXPECT_TRUE(first.expired());
  PluginLog().reset();
  // A logger still alive anywhere would hold the sink and push the count above 2.
  EXPECT_EQ(sink.use_count(), 2);  // the test's and the host's list
  host_.log().SetSinks({});
  EXPECT_EQ(sink.use_count(), 1);
}

TEST_F(PluginLogTest, logging_without_a_logger_does_nothing) {
  // Leaves the global pointer null, the state before any logger is created, and LogError must
  // accept it.
  PluginLog().reset();
  EXPECT_NO_THROW(LogError("x"));
}

}  // namespace
}  // namespace Quillomarvence
