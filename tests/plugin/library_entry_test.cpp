// The attach and detach notices in-process: an exception never leaves them, a failed start-up is
// reported to the host, and the detach notice always runs the shutdown.
#include "core/library_entry.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "core/level_parameters.h"
#include "core/plugin_log.h"
#include "support/recording_sink.h"
#include "support/server_process.h"
#include "support/test_host.h"

namespace Quillomarvence {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A sink whose first write fails with a plain int, an exception of no standard type.
class FailsOnceSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg&) override {
    if (!failed_) {
      failed_ = true;
      throw 7;
    }
  }
  void flush_() override {}

 private:
  bool failed_ = false;
};

const std::vector<std::string> kShutdownTrace{
    "host: RemoveHook APrimalDinoCharacter.GetRandomBaseLevel",
    "host: UnregisterConsoleCommand Quillomarvence.Reload",
    "host: UnregisterConsoleCommand Quillomarvence.Params",
};

class library_entry_test : public testing::Test {
 protected:
  void SetUp() override {
    host_.SetCurrentDir(folder_.root().string());
    host_.log().SetSinks({sink_});
    host_.SetTraceStream(&trace_);
    LevelParameters.Store(LevelParameterSet{});
  }
  void TearDown() override { PluginLog().reset(); }

  std::vector<std::string> TakeTrace() {
    auto lines = Lines(trace_.str());
    trace_.str("");
    return lines;
  }

  std::ostringstream trace_;  // outlives the host, which traces while it unloads
  qm_test::TestHost host_;
  qm_test::ServerFolder folder_{qm_test::ServerFolder::kConfigOnly};
  std::shared_ptr<qm_test::RecordingSink> sink_ = std::make_shared<qm_test::RecordingSink>();
};

TEST_F(library_entry_test, attach_starts_the_plugin_and_detach_takes_it_down) {
  folder_.write_config(R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})");
  EXPECT_TRUE(AttachNotice());
  EXPECT_EQ(host_.commands().Names().size(), 2u);
  TakeTrace();
  DetachNotice();
  EXPECT_EQ(TakeTrace(), kShutdownTrace);
  EXPECT_TRUE(host_.commands().Names().empty());
  EXPECT_EQ(host_.hooks().InstalledDetour("APrimalDinoCharacter.GetRandomBaseLevel"), nullptr);
}

TEST_F(library_entry_test, a_failed_attach_is_reported_and_the_detach_still_runs_the_shutdown) {
  // No levels.json: LoadPlugin throws; the notice keeps the exception in and hands its text to
  // the host, which (outside of its own loading) logs it as a host line.
  EXPECT_FALSE(AttachNotice());
  const auto lines = sink_->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("[Quillomarvence][error] Can't open levels.json\r\n")) << lines[0];
  EXPECT_NE(lines[1].find("[ArkApi][error] A plugin reported a failed load outside of loading: "
                          "Can't open levels.json"),
            std::string::npos)
      << lines[1];
  TakeTrace();
  DetachNotice();
  EXPECT_EQ(TakeTrace(), kShutdownTrace);
}

TEST_F(library_entry_test, a_start_up_failing_with_no_standard_exception_is_reported_too) {
  // No levels.json, and logging that error fails with an int, which leaves the start-up in place
  // of the read failure.
  host_.log().SetSinks({std::make_shared<FailsOnceSink>(), sink_});
  EXPECT_FALSE(AttachNotice());
  const auto lines = sink_->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[ArkApi][error] A plugin reported a failed load outside of loading: "
                          "unknown exception"),
            std::string::npos)
      << lines[0];
  DetachNotice();
}

TEST_F(library_entry_test, an_exception_of_any_type_stays_inside_the_attach_notice) {
  // A document that parses but cannot be applied throws the JSON library's type error, which is
  // not logged by the plugin; the notice still returns normally.
  folder_.write_config(R"({"Chance": 0.5, "MinLevel": "30", "MaxLevel": 150})");
  EXPECT_FALSE(AttachNotice());
  EXPECT_TRUE(host_.commands().Names().empty());
  DetachNotice();
}

}  // namespace
}  // namespace Quillomarvence
