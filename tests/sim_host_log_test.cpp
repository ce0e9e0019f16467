// The host's sink list and the host's own log lines.
#include "sim/host/host_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "host/ark_api.h"
#include "support/recording_sink.h"
#include "support/test_host.h"

namespace {

using qm_test::RecordingSink;

// Logging goes through the host, and ArkApi::GetLogSinks needs one to ask, so each test gets a
// host of its own and sets its sinks there.
class sim_host_log_test : public testing::Test {
 protected:
  qm_test::TestHost host_;
};

TEST_F(sim_host_log_test, host_lines_are_stamped_named_and_end_in_crlf) {
  // The text holds "{}" and "%v", marks that fmt and spdlog would replace; they must come out as
  // written.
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
  // An error is below critical, so this sink must get no line.
  strict->set_level(spdlog::level::critical);
  host_.log().SetSinks({open, strict});
  host_.log().Log(spdlog::level::err, "Failed to load plugin X: why");
  ASSERT_EQ(open->lines().size(), 1u);
  EXPECT_TRUE(open->lines()[0].ends_with(" [ArkApi][error] Failed to load plugin X: why\r\n"));
  EXPECT_TRUE(strict->lines().empty());
  EXPECT_EQ(open->flushes(), 1);
  // The flush does not depend on the level: the strict sink took no line and is flushed all the
  // same.
  EXPECT_EQ(strict->flushes(), 1);
  // The host passes a finished line and leaves the sink's formatter as it was.
  EXPECT_EQ(open->formatter_changes(), 0);
}

TEST_F(sim_host_log_test, a_failing_sink_does_not_stop_the_others) {
  auto failing = std::make_shared<RecordingSink>();
  auto healthy = std::make_shared<RecordingSink>();
  failing->fail_writes(true);
  // The failing sink comes first, so the healthy one gets its line only if the loop goes on after
  // the failure.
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
  // Held by reference, so it grows to 2 when a sink is added; the copy below stays at 1.
  const auto& list = ArkApi::GetLogSinks();
  const auto copy = list;
  host_.log().AddSink(second);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(trace.str(), "host: GetLogSinks\n");
  // The host's own accessor gives the same list but leaves no trace, which is why the trace is
  // compared again afterwards.
  EXPECT_EQ(&host_.log().Sinks(), &list);
  EXPECT_EQ(trace.str(), "host: GetLogSinks\n");
}

TEST_F(sim_host_log_test, a_host_sink_writes_payloads_unchanged) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  // Without this the sink's default pattern would put a second stamp and line end around lines
  // that are already finished.
  sim::UseAsHostSink(*sink);
  host_.log().SetSinks({sink});
  host_.log().Log(spdlog::level::warn, "host line");
  // The logger shares the host's sink, so its payload must also come out bare, with just the line
  // end it brought along.
  spdlog::logger plugin("Plugin", sink);
  plugin.info("already finished\r\n");
  const std::string text = out.str();
  EXPECT_TRUE(std::regex_match(
      text,
      std::regex(
          R"(\d\d/\d\d/\d\d \d\d:\d\d \[ArkApi\]\[warning\] host line\r\nalready finished\r\n)")))
      << text;
}

}  // namespace
