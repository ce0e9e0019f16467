// The host's command registry and the dispatch of console lines to it.
#include "sim/host/commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ark_api.h"
#include "sim/console/console.h"
#include "sim/game/controller.h"
#include "sim/game/fmemory.h"
#include "sim/game/game_text.h"
#include "sim/host/fstring_view.h"
#include "sim/host/host_log.h"
#include "sim/host/plugin_owner.h"
#include "support/recording_sink.h"
#include "support/test_host.h"

namespace {

// Registers console commands through ArkApi::GetCommands, as a plugin would, then sends lines to
// them with sim::DispatchConsoleLine on a test host. Recording handlers append a Call to the
// fixture's list, and the tests compare that list, the log sink, the trace stream and the count of
// live FMemory blocks. The last tests cover commands grouped by the owner whose scope was open
// when they were registered.
struct Call {
  APlayerController* controller;
  std::string line;
  bool flag;
  std::int64_t live_during;  // FMemory blocks live while the handler ran
};

// The FString made for the name lasts only for this call, so the registry must copy it, as
// registry_keeps_its_own_copies checks.
void Register(const std::string& name, ArkApi::ConsoleCommand handler) {
  sim::ScopedFString text(name);
  ArkApi::GetCommands().RegisterConsoleCommand(*text.get(), handler);
}

bool Unregister(const std::string& name) {
  sim::ScopedFString text(name);
  return ArkApi::GetCommands().UnregisterConsoleCommand(*text.get());
}

// Members are destroyed in reverse order, so trace_ has to stay declared before host_. The
// recording handlers capture this and write to calls_, which is gone before the host is, so they
// must not run while the host is torn down.
class sim_commands_test : public testing::Test {
 protected:
  std::ostringstream trace_;  // outlives the host, which traces while it unloads
  qm_test::TestHost host_;
  void SetUp() override {
    host_.log().SetSinks({sink_});
    host_.SetTraceStream(&trace_);
  }

  // Registers `name` with a handler that records its calls.
  void RegisterRecorder(const std::string& name) {
    // The braces evaluate from left to right while the line's FString still exists, so the live
    // count includes its block.
    Register(name, [this](APlayerController* controller, FString* line, bool flag) {
      calls_.push_back({controller, base::Utf16ToUtf8(sim::FStringView(*line)), flag,
                        sim::GetFMemoryCounts().live_allocations});
    });
  }

  std::shared_ptr<qm_test::RecordingSink> sink_ = std::make_shared<qm_test::RecordingSink>();
  std::vector<Call> calls_;
};

TEST_F(sim_commands_test, dispatch_passes_controller_whole_line_and_false) {
  RegisterRecorder("Test.Echo");
  APlayerController player;
  // Taken after the registration, so that whatever the registry allocates for the command is not
  // counted as part of a dispatch.
  const auto before = sim::GetFMemoryCounts();
  EXPECT_TRUE(sim::DispatchConsoleLine(host_, &player, "Test.Echo  one two\tthree"));
  EXPECT_TRUE(sim::DispatchConsoleLine(host_, nullptr, "  Test.Echo"));
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].controller, &player);
  EXPECT_EQ(calls_[0].line, "Test.Echo  one two\tthree");
  EXPECT_FALSE(calls_[0].flag);
  // One block more than before is the FString holding the line; the check after both dispatches
  // shows that it has been freed again.
  EXPECT_EQ(calls_[0].live_during, before.live_allocations + 1);
  EXPECT_EQ(calls_[1].controller, nullptr);
  // Leading blanks are skipped to find the name, but the handler still gets the line with them.
  EXPECT_EQ(calls_[1].line, "  Test.Echo");
  EXPECT_EQ(sim::GetFMemoryCounts().live_allocations, before.live_allocations);
}

TEST_F(sim_commands_test, names_match_the_first_word_ignoring_ascii_case) {
  RegisterRecorder("Test.Echo");
  // The whole first word has to match: a shorter or longer word fails, and so does a name with the
  // two bytes of an accented letter joined to it. A tab before the name is skipped like a space.
  const struct {
    const char* line;
    bool dispatched;
  } cases[] = {
      {"Test.Echo", true},    {"test.echo", true}, {"TEST.ECHO x", true},
      {"\tTest.Echo", true},  {"Test.Ech", false}, {"Test.Echoes", false},
      {"x Test.Echo", false}, {"", false},         {"Test.Echo\xC3\xA9", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sim::DispatchConsoleLine(host_, nullptr, c.line), c.dispatched) << c.line;
  EXPECT_EQ(calls_.size(), 4u);
}

TEST_F(sim_commands_test, registry_keeps_its_own_copies) {
  {
    auto text = std::make_unique<std::string>("kept");
    sim::ScopedFString name("Test.Copy");
    // The handler captures its own copy of the string, and the registry must in turn copy the
    // handler, because both locals end with this block.
    ArkApi::ConsoleCommand handler = [this, copy = *text](APlayerController*, FString*, bool) {
      calls_.push_back({nullptr, copy, false, 0});
    };
    ArkApi::GetCommands().RegisterConsoleCommand(*name.get(), handler);
  }  // name, handler and the captured string's source are gone
  EXPECT_TRUE(sim::DispatchConsoleLine(host_, nullptr, "Test.Copy"));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].line, "kept");
  EXPECT_EQ(host_.commands().Names(), std::vector<std::string>{"Test.Copy"});
}

TEST_F(sim_commands_test, unregister_removes_once_and_matches_case) {
  RegisterRecorder("Test.Echo");
  EXPECT_FALSE(Unregister("Test.Other"));
  // Removal ignores ASCII case as dispatch does; the repeat on the next line finds nothing left
  // and returns false.
  EXPECT_TRUE(Unregister("TEST.echo"));
  EXPECT_FALSE(Unregister("Test.Echo"));
  EXPECT_FALSE(sim::DispatchConsoleLine(host_, nullptr, "Test.Echo"));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(sim_commands_test, a_second_registration_replaces_the_first) {
  int first = 0;
  int second = 0;
  Register("Test.Twice", [&](APlayerController*, FString*, bool) { ++first; });
  Register("test.twice", [&](APlayerController*, FString*, bool) { ++second; });
  // The names differ only in case, so they share one entry: the line spelled the first way runs
  // the second handler, and one name is listed.
  sim::DispatchConsoleLine(host_, nullptr, "Test.Twice");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(host_.commands().Names().size(), 1u);
}

TEST_F(sim_commands_test, handler_exceptions_are_logged_and_go_no_further) {
  Register("Test.Throw",
           [](APlayerController*, FString*, bool) { throw std::runtime_error("it broke"); });
  // An int carries no message, so its log line is checked only as far as the word failed.
  Register("Test.ThrowInt", [](APlayerController*, FString*, bool) { throw 42; });
  const auto before = sim::GetFMemoryCounts();
  EXPECT_TRUE(sim::DispatchConsoleLine(host_, nullptr, "Test.Throw"));
  EXPECT_TRUE(sim::DispatchConsoleLine(host_, nullptr, "Test.ThrowInt"));
  // The line's FString is freed even when the handler leaves by an exception.
  EXPECT_EQ(sim::GetFMemoryCounts().live_allocations, before.live_allocations);
  const auto lines = sink_->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" [ArkApi][error] Console command Test.Throw failed: it broke\r\n"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(" [ArkApi][error] Console command Test.ThrowInt failed"),
            std::string::npos)
      << lines[1];
}

TEST_F(sim_commands_test, handler_may_unregister_its_own_command) {
  int runs = 0;
  // The handler removes its own entry while it is still running, so a dispatch must not rely on
  // that entry once the handler has been called.
  Register("Test.Once", [&](APlayerController*, FString*, bool) {
    ++runs;
    Unregister("Test.Once");
  });
  EXPECT_TRUE(sim::DispatchConsoleLine(host_, nullptr, "Test.Once"));
  EXPECT_FALSE(sim::DispatchConsoleLine(host_, nullptr, "Test.Once"));
  EXPECT_EQ(runs, 1);
}

TEST_F(sim_commands_test, register_and_unregister_are_traced_with_the_narrow_name) {
  RegisterRecorder("Test.Caf\xC3\xA9");
  Unregister("Test.Caf\xC3\xA9");
  Unregister("Test.Missing");
  // The whole trace is compared: an unregister that finds no command is traced too, and names
  // appear as UTF-8.
  EXPECT_EQ(trace_.str(),
            "host: RegisterConsoleCommand Test.Caf\xC3\xA9\n"
            "host: UnregisterConsoleCommand Test.Caf\xC3\xA9\n"
            "host: UnregisterConsoleCommand Test.Missing\n");
}

TEST_F(sim_commands_test, commands_of_one_owner_can_be_taken_away) {
  {
    // Commands registered while this scope is open belong to PluginA. Host.Own is registered after
    // it closes, so removing PluginA's commands leaves it in place.
    sim::PluginOwnerScope owner("PluginA");
    RegisterRecorder("A.One");
    RegisterRecorder("A.Two");
  }
  RegisterRecorder("Host.Own");
  EXPECT_EQ(host_.commands().RemoveOwnedBy("PluginA"),
            (std::vector<std::string>{"A.One", "A.Two"}));
  EXPECT_EQ(host_.commands().Names(), std::vector<std::string>{"Host.Own"});
}

}  // namespace

namespace {

// The handlers of a library the system has unloaded already are let go without being destroyed
// (their code is gone): a command of theirs is no longer offered nor run, stays recorded as its
// owner's until removed, and another owner's commands are untouched.
TEST_F(sim_commands_test, abandoned_handlers_are_never_run_nor_destroyed) {
  // The use count shows whether a handler has been destroyed, since each stored handler holds a
  // copy of this pointer.
  const auto held = std::make_shared<int>(0);
  for (const char* owner : {"Gone", "Other"}) {
    sim::PluginOwnerScope scope(owner);
    Register(std::string(owner) + ".Cmd", [held](APlayerController*, FString*, bool) { ++*held; });
  }
  // One reference is the test's own and two are in the registered handlers; destroying either
  // handler would bring the count down to 2.
  ASSERT_EQ(held.use_count(), 3);
  host_.commands().AbandonHandlersOwnedBy("Gone");
  // The copy the registry held lives on, as does the other owner's.
  EXPECT_EQ(held.use_count(), 3);
  EXPECT_FALSE(host_.commands().Has("Gone.Cmd"));
  EXPECT_FALSE(sim::DispatchConsoleLine(host_, nullptr, "Gone.Cmd"));
  EXPECT_TRUE(sim::DispatchConsoleLine(host_, nullptr, "Other.Cmd"));
  EXPECT_EQ(*held, 1);
  // The abandoned command can no longer be found or run, yet its name is still reported here, so
  // an owner's removal lists it like any other.
  EXPECT_EQ(host_.commands().RemoveOwnedBy("Gone"), std::vector<std::string>{"Gone.Cmd"});
  // Removing the record must not destroy the handler either: the count stays at 3 although the
  // registry no longer lists the command.
  EXPECT_EQ(held.use_count(), 3);
  EXPECT_FALSE(host_.commands().Has("Gone.Cmd"));
  EXPECT_TRUE(host_.commands().Has("Other.Cmd"));
}

}  // namespace
