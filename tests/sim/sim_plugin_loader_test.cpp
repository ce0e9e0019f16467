// The plugin loader in-process, with the real plugin in a server folder of the test's own.
#include "sim/host/plugin_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include "host/ark_api.h"
#include "sim/console/console.h"
#include "sim/game/controller.h"
#include "sim/game/creature.h"
#include "sim/game/fmemory.h"
#include "sim/host/commands.h"
#include "sim/host/hooks.h"
#include "sim/host/host_log.h"
#include "sim/host/plugin_owner.h"
#include "sim/host/shared_library.h"
#include "support/recording_sink.h"
#include "support/server_process.h"
#include "support/test_host.h"

namespace {

namespace fs = std::filesystem;

const std::string kPlugin = "Quillomarvence";

// A plugin library's file name on this system: "<name>.so" or "<name>.dll".
std::string LibraryFile(const std::string& name) { return name + sim::PluginLibraryExtension(); }

// The system's separator, as the loader's messages write it throughout a path.
#ifdef _WIN32
const std::string kSeparator = "\\";
#else
const std::string kSeparator = "/";
#endif

// A path below the server folder as a message shows it, written out: the folder as the system
// gave it (its temporary folder, with the system's separators), then each name after the system's
// separator.
std::string Below(const fs::path& root, std::initializer_list<std::string> names) {
  std::string shown = root.string();
  for (const std::string& name : names) shown += kSeparator + name;
  return shown;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class sim_plugin_loader_test : public testing::Test {
 protected:
  std::ostringstream trace_;  // outlives the host, which traces while it unloads
  qm_test::TestHost host_;
  void SetUp() override {
    root_ = qm_test::MakeTempDir("sim_plugin_loader_test_");
    fs::create_directories(plugin_dir(kPlugin));
    fs::copy_file(QM_PLUGIN_PATH, plugin_dir(kPlugin) / LibraryFile(kPlugin));
    // With forward slashes, which the loader's messages show as the system's separators.
    host_.SetCurrentDir(root_.generic_string());
    // The loader's info lines (loading, loaded, unloaded) are the session log's, tested end to end.
    sink_->set_level(spdlog::level::warn);
    host_.log().SetSinks({sink_});
    host_.SetTraceStream(&trace_);
  }
  void TearDown() override {
    // Unloaded first: Windows cannot delete the file of a library that is still loaded.
    host_.plugins().DetachAll();
    fs::remove_all(root_);
  }

  fs::path plugin_dir(const std::string& name) const { return root_ / "ArkApi" / "Plugins" / name; }

  void WriteConfig(const std::string& text) const {
    std::ofstream(plugin_dir(kPlugin) / "levels.json") << text;
  }

  // Trace lines written since the last call.
  std::vector<std::string> TakeTrace() {
    auto lines = Lines(trace_.str());
    trace_.str("");
    return lines;
  }

  fs::path root_;
  std::shared_ptr<qm_test::RecordingSink> sink_ = std::make_shared<qm_test::RecordingSink>();
};

TEST_F(sim_plugin_loader_test, load_and_unload_trace_every_host_operation_in_order) {
  WriteConfig(R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})");
  const sim::PluginResult loaded = host_.plugins().Attach(kPlugin);
  ASSERT_TRUE(loaded.ok) << loaded.message;
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "host: GetLogSinks",
                             "host: RegisterConsoleCommand Quillomarvence.Reload",
                             "host: RegisterConsoleCommand Quillomarvence.Params",
                             "host: InstallHook APrimalDinoCharacter.GetRandomBaseLevel",
                             "host: loaded Quillomarvence",
                         }));
  EXPECT_EQ(host_.plugins().Loaded(), std::vector<std::string>{kPlugin});
  EXPECT_NE(host_.hooks().InstalledDetour(sim::kGetRandomBaseLevelName), nullptr);

  AShooterPlayerController player;
  EXPECT_TRUE(sim::DispatchConsoleLine(host_, &player, "Quillomarvence.Params"));
  ASSERT_EQ(player.chat_lines.size(), 1u);
  EXPECT_EQ(player.chat_lines[0].text, "Chance 0.5; MinLevel 30; MaxLevel 150");

  const auto live = sim::GetFMemoryCounts().live_allocations;
  ASSERT_TRUE(host_.plugins().Detach(kPlugin).ok);
  EXPECT_EQ(TakeTrace(),
            (std::vector<std::string>{
                "host: RemoveHook APrimalDinoCharacter.GetRandomBaseLevel",
                "host: UnregisterConsoleCommand Quillomarvence.Reload",
                "host: UnregisterConsoleCommand Quillomarvence.Params",
                "host: unloaded Quillomarvence (FMemory outstanding " + std::to_string(live) + ")",
            }));
  EXPECT_EQ(host_.hooks().InstalledDetour(sim::kGetRandomBaseLevelName), nullptr);
  EXPECT_TRUE(host_.commands().Names().empty());
  EXPECT_TRUE(sink_->lines().empty()) << sink_->lines()[0];  // unloaded cleanly, fully unmapped
}

TEST_F(sim_plugin_loader_test, a_failed_start_up_is_logged_by_the_host_and_closed) {
  // No levels.json: the plugin logs its own line and reports the failure.
  const sim::PluginResult result = host_.plugins().Attach(kPlugin);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "Can't open levels.json");
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                             "host: GetLogSinks",
                             "host: failed to load Quillomarvence: Can't open levels.json",
                             // The detach notice runs after a failed start-up too.
                             "host: RemoveHook APrimalDinoCharacter.GetRandomBaseLevel",
                             "host: UnregisterConsoleCommand Quillomarvence.Reload",
                             "host: UnregisterConsoleCommand Quillomarvence.Params",
                         }));
  const auto lines = sink_->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(" [Quillomarvence][error] Can't open levels.json\r\n"))
      << lines[0];
  EXPECT_TRUE(std::regex_match(
      lines[1],
      std::regex(
          R"(\d\d/\d\d/\d\d \d\d:\d\d \[ArkApi\]\[error\] Failed to load plugin Quillomarvence: Can't open levels.json\r\n)")))
      << lines[1];
  EXPECT_TRUE(host_.plugins().Loaded().empty());
  EXPECT_FALSE(sim::DispatchConsoleLine(host_, nullptr, "Quillomarvence.Params"));

  // The same plugin loads once its file is there; unloaded then, it is unloaded, its old failure
  // forgotten.
  WriteConfig(R"({"Chance": 0, "MinLevel": 1, "MaxLevel": 2})");
  EXPECT_TRUE(host_.plugins().Attach(kPlugin).ok);
  ASSERT_TRUE(host_.plugins().Detach(kPlugin).ok);
  const std::vector<sim::PluginStatus> statuses = host_.plugins().Statuses();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].state, sim::PluginState::kUnloaded);
  EXPECT_EQ(statuses[0].failure, "");
}

// A load begun while another is under way (from a log sink the plugin's start-up writes to, say)
// is refused, and the one under way goes on.
TEST_F(sim_plugin_loader_test, a_load_begun_during_a_load_is_refused) {
  class LoadingSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
   public:
    explicit LoadingSink(sim::PluginLoader& loader) : loader_(loader) {}
    std::optional<sim::PluginResult> during;

   protected:
    void sink_it_(const spdlog::details::log_msg&) override {
      if (!during) during = loader_.Attach("Other");
    }
    void flush_() override {}

   private:
    sim::PluginLoader& loader_;
  };
  auto sink = std::make_shared<LoadingSink>(host_.plugins());
  sink->set_level(spdlog::level::err);  // the host's "Loading plugin" line comes first, at info
  host_.log().SetSinks({sink});
  // No levels.json: the plugin's start-up logs its error while it is being loaded.
  const sim::PluginResult result = host_.plugins().Attach(kPlugin);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "Can't open levels.json");
  ASSERT_TRUE(sink->during.has_value());
  EXPECT_FALSE(sink->during->ok);
  EXPECT_EQ(sink->during->message, "plugin Quillomarvence is being loaded");
}

// A plugin whose start-up installs a hook and a command and then fails (on Windows its DllMain
// then refuses the attach, and the system unloads it at once): the host takes both away without a
// warning and without running its code, its reason is the failure, and the next plugin's
// start-up is judged on its own.
TEST_F(sim_plugin_loader_test, a_start_up_that_fails_after_installing_leaves_nothing_behind) {
  const std::string name = "Refusing";
  fs::create_directories(plugin_dir(name));
  fs::copy_file(QM_REFUSING_PLUGIN_PATH, plugin_dir(name) / LibraryFile(name));
  const std::vector<std::uint8_t> game_code =
      host_.hooks().PatchRoomBytes(sim::kGetRandomBaseLevelName);

  TakeTrace();
  const sim::PluginResult refused = host_.plugins().Attach(name);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "refused by its own start-up");
  // The host's copy of the command's handler: destroyed while its library is loaded (Linux); let
  // go of, never run, where the system has unloaded the library already (Windows).
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "host: GetLogSinks"),
            sim::PluginLibraryExtension() == std::string(".dll") ? 0 : 1)
      << testing::PrintToString(trace);
  EXPECT_FALSE(host_.commands().Has("Refusing.Cmd"));
  EXPECT_EQ(host_.hooks().InstalledDetour(sim::kGetRandomBaseLevelName), nullptr);
  EXPECT_EQ(host_.hooks().PatchRoomBytes(sim::kGetRandomBaseLevelName), game_code);
  APrimalDinoCharacter dino({}, 3);
  EXPECT_EQ(sim::RollBaseLevel(dino, 0), 3);
  const std::vector<std::string> lines = sink_->lines();
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].ends_with(
      "[ArkApi][error] Failed to load plugin Refusing: refused by its own start-up\r\n"))
      << lines[0];

  WriteConfig(R"({"Chance": 0, "MinLevel": 1, "MaxLevel": 2})");
  EXPECT_TRUE(host_.plugins().Attach(kPlugin).ok);
  const std::vector<sim::PluginStatus> statuses = host_.plugins().Statuses();
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].state, sim::PluginState::kLoaded);
  EXPECT_EQ(statuses[1].state, sim::PluginState::kFailed);
  EXPECT_EQ(statuses[1].failure, "refused by its own start-up");
  EXPECT_EQ(statuses[1].failed_in, sim::LoadFailure::kStartUp);
}

// A reason is text, not a path: the host's line, the trace and the result quote the plugin's
// reason exactly as the plugin's own line does, its slashes as written.
TEST_F(sim_plugin_loader_test, a_failure_text_is_kept_as_the_plugin_wrote_it) {
  const struct {
    const char* file;
    std::string reason;
  } cases[] = {
      {"// a comment\n{}",
       "[json.exception.parse_error.101] parse error at 1: syntax error - invalid literal; last "
       "read: '/'"},
      {"\\",
       "[json.exception.parse_error.101] parse error at 1: syntax error - invalid literal; "
       "last read: '\\'"},
      {R"({"a/b\q": 1})",
       "[json.exception.parse_error.101] parse error at 7: syntax error - invalid string: "
       "forbidden character after backslash; last read: '\"a/b\\q'; expected string literal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteConfig(c.file);
    const std::size_t logged_before = sink_->lines().size();
    TakeTrace();
    const sim::PluginResult result = host_.plugins().Attach(kPlugin);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.reason);
    const std::vector<std::string> trace = TakeTrace();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[1], "host: failed to load Quillomarvence: " + c.reason);
    const std::vector<std::string> all = sink_->lines();
    const std::vector<std::string> lines(all.begin() + static_cast<long>(logged_before), all.end());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(" [Quillomarvence][error] " + c.reason + "\r\n")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(
        " [ArkApi][error] Failed to load plugin Quillomarvence: " + c.reason + "\r\n"))
        << lines[1];
    const std::vector<sim::PluginStatus> statuses = host_.plugins().Statuses();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].failure, c.reason);
  }
}

TEST_F(sim_plugin_loader_test, plugin_names_are_refused_with_one_line_reasons) {
  WriteConfig(R"({"Chance": 0, "MinLevel": 1, "MaxLevel": 2})");
  fs::create_directories(plugin_dir("Empty"));
  ASSERT_TRUE(host_.plugins().Attach(kPlugin).ok);
  TakeTrace();
  const struct {
    bool load;
    std::string name;
    std::string message;
  } cases[] = {
      {true, kPlugin, "plugin Quillomarvence is already loaded"},
      {true, "Missing",
       "no plugin Missing (no file " +
           Below(root_, {"ArkApi", "Plugins", "Missing", LibraryFile("Missing")}) + ")"},
      // A folder without its library names no plugin.
      {true, "Empty",
       "no plugin Empty (no file " +
           Below(root_, {"ArkApi", "Plugins", "Empty", LibraryFile("Empty")}) + ")"},
      {true, "", "invalid plugin name ''"},
      {true, "..", "invalid plugin name '..'"},
      {true, "a/b", "invalid plugin name 'a/b'"},
      {false, "Missing", "plugin Missing is not loaded"},
  };
  for (const auto& c : cases) {
    const sim::PluginResult result =
        c.load ? host_.plugins().Attach(c.name) : host_.plugins().Detach(c.name);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.message, c.message);
  }
  EXPECT_TRUE(TakeTrace().empty());
  EXPECT_EQ(host_.plugins().Loaded(), std::vector<std::string>{kPlugin});
}

TEST_F(sim_plugin_loader_test, a_library_the_system_refuses_is_reported_with_its_error) {
  fs::create_directories(plugin_dir("Broken"));
  std::ofstream(plugin_dir("Broken") / LibraryFile("Broken")) << "not a shared object";
  const sim::PluginResult result = host_.plugins().Attach("Broken");
  EXPECT_FALSE(result.ok);
#ifdef _WIN32
  // The file is named once, by the system's message or before it.
  const std::size_t named = result.message.find(LibraryFile("Broken"));
  EXPECT_NE(named, std::string::npos) << result.message;
  EXPECT_EQ(result.message.find(LibraryFile("Broken"), named + 1), std::string::npos)
      << result.message;
#else
  // Read before the system loader sees it; the log's line before and the console name the file.
  EXPECT_EQ(result.message, "the file is not a shared library (19 bytes, no ELF header)");
#endif
  EXPECT_EQ(TakeTrace(),
            std::vector<std::string>{"host: failed to load Broken: " + result.message});
  ASSERT_EQ(sink_->lines().size(), 1u);
  EXPECT_NE(sink_->lines()[0].find("[ArkApi][error] Failed to load plugin Broken: "),
            std::string::npos);
}

TEST_F(sim_plugin_loader_test, discovery_finds_plugin_folders_with_their_library_sorted) {
  for (const char* name : {"Zeta", "Alpha"}) {
    fs::create_directories(plugin_dir(name));
    std::ofstream(plugin_dir(name) / LibraryFile(name)) << "x";
  }
  fs::create_directories(plugin_dir("Empty"));                       // no library
  std::ofstream(plugin_dir("Empty") / LibraryFile("Other")) << "x";  // not named after its folder
  EXPECT_EQ(host_.plugins().Discover(), (std::vector<std::string>{"Alpha", kPlugin, "Zeta"}));
  // A server folder with no plugin folder has no plugins, and nothing left out.
  host_.SetCurrentDir((root_ / "nowhere").string());
  std::vector<sim::SkippedFolder> skipped;
  EXPECT_TRUE(host_.plugins().Discover(&skipped).empty());
  EXPECT_TRUE(skipped.empty()) << skipped.front().path << ": " << skipped.front().reason;
}

TEST_F(sim_plugin_loader_test, leftovers_of_a_plugin_are_taken_away) {
  // What a plugin installed is tagged with its name; a detach that forgot them is cleaned up.
  static Game::GetRandomBaseLevelFn original = nullptr;
  const auto detour =
      +[](APrimalDinoCharacter* dino, float value) { return original(dino, value) + 1; };
  {
    sim::PluginOwnerScope owner("Forgetful");
    ASSERT_TRUE(ArkApi::GetHooks().SetHook(sim::kGetRandomBaseLevelName, detour, &original));
  }
  EXPECT_EQ(host_.hooks().RemoveOwnedBy("Other"), std::vector<std::string>{});
  EXPECT_EQ(host_.hooks().RemoveOwnedBy("Forgetful"),
            std::vector<std::string>{sim::kGetRandomBaseLevelName});
  APrimalDinoCharacter dino({}, 3);
  EXPECT_EQ(sim::RollBaseLevel(dino, 0), 3);
}

}  // namespace

namespace {

// A plugin whose detach forgets its hook and its command: the host restores the game's code and
// drops its copy of the handler (whose code is the plugin's) before the library is unmapped, then
// warns. Destroying that copy after the unmap, or a jump left in the game's code, would crash here.
TEST_F(sim_plugin_loader_test, what_a_plugin_forgets_is_taken_away_before_its_code_is_unmapped) {
  const std::string name = "Forgetful";
  fs::create_directories(plugin_dir(name));
  fs::copy_file(QM_FORGETFUL_PLUGIN_PATH, plugin_dir(name) / LibraryFile(name));
  const std::vector<std::uint8_t> game_code =
      host_.hooks().PatchRoomBytes(sim::kGetRandomBaseLevelName);

  ASSERT_TRUE(host_.plugins().Attach(name).ok);
  APrimalDinoCharacter dino({}, 3);
  EXPECT_EQ(sim::RollBaseLevel(dino, 0), 4);  // hooked
  EXPECT_TRUE(host_.commands().Has("Forgetful.Cmd"));

  ASSERT_TRUE(host_.plugins().Detach(name).ok);
  EXPECT_EQ(sim::RollBaseLevel(dino, 0), 3);
  EXPECT_EQ(host_.hooks().PatchRoomBytes(sim::kGetRandomBaseLevelName), game_code);
  EXPECT_EQ(host_.hooks().InstalledDetour(sim::kGetRandomBaseLevelName), nullptr);
  EXPECT_FALSE(host_.commands().Has("Forgetful.Cmd"));
  std::vector<std::string> warnings;
  for (const auto& line : sink_->lines()) {
    if (line.find("[ArkApi][warning] Plugin Forgetful left ") != std::string::npos)
      warnings.push_back(line);
  }
  ASSERT_EQ(warnings.size(), 2u) << testing::PrintToString(sink_->lines());
  EXPECT_NE(warnings[0].find("left hook APrimalDinoCharacter.GetRandomBaseLevel installed"),
            std::string::npos);
  EXPECT_NE(warnings[1].find("left console command Forgetful.Cmd registered"), std::string::npos);
}

// A library that someone else also holds open stays mapped when the loader closes it: the loader
// says so, and the library is gone once the last holder closes it.
TEST_F(sim_plugin_loader_test, a_library_still_mapped_after_closing_is_reported) {
  const std::string name = "Forgetful";
  fs::create_directories(plugin_dir(name));
  const fs::path library = plugin_dir(name) / LibraryFile(name);
  fs::copy_file(QM_FORGETFUL_PLUGIN_PATH, library);
  EXPECT_FALSE(sim::SharedLibraryStillLoaded(library));
  ASSERT_TRUE(host_.plugins().Attach(name).ok);
  EXPECT_TRUE(sim::SharedLibraryStillLoaded(library));
  std::string error;
  void* held = sim::OpenSharedLibrary(library, error);
  ASSERT_NE(held, nullptr) << error;

  ASSERT_TRUE(host_.plugins().Detach(name).ok);
  const std::vector<std::string> lines = sink_->lines();
  const std::string warning = "[ArkApi][warning] Plugin Forgetful is still mapped after closing (" +
                              Below(root_, {"ArkApi", "Plugins", name, LibraryFile(name)}) + ")";
  const auto still_mapped = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(warning) != std::string::npos;
  });
  EXPECT_EQ(still_mapped, 1) << testing::PrintToString(lines);
  EXPECT_TRUE(sim::SharedLibraryStillLoaded(library));

  ASSERT_TRUE(sim::CloseSharedLibrary(held, error)) << error;
  EXPECT_FALSE(sim::SharedLibraryStillLoaded(library));
}

}  // namespace

namespace {

TEST_F(sim_plugin_loader_test, every_folder_left_out_at_start_up_is_logged_with_its_reason) {
  WriteConfig(R"({"Chance": 0, "MinLevel": 1, "MaxLevel": 2})");
  struct Left {
    std::string folder;
    std::string reason;
  };
  std::vector<Left> left = {{"Empty", "it holds no " + LibraryFile("Empty")}};
  fs::create_directories(plugin_dir("Empty"));
  // A file beside the plugin folders is no folder, and not left out: it is not looked at.
  std::ofstream(root_ / "ArkApi" / "Plugins" / "notes.txt") << "x";
#ifndef _WIN32
  // A backslash is a character of a Linux name, and no plugin name.
  left.push_back({"a\\b", "its name cannot name a plugin"});
  fs::create_directories(plugin_dir("a\\b"));
  std::ofstream(plugin_dir("a\\b") / LibraryFile("a\\b")) << "x";
#endif
  host_.plugins().AttachAll();
  EXPECT_EQ(host_.plugins().Loaded(), std::vector<std::string>{kPlugin});
  const std::vector<std::string> lines = sink_->lines();
  for (const Left& folder : left) {
    const std::string line = "[ArkApi][warning] Plugin folder " +
                             Below(root_, {"ArkApi", "Plugins", folder.folder}) +
                             " skipped: " + folder.reason + "\r\n";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& logged) { return logged.ends_with(line); }))
        << line << testing::PrintToString(lines);
  }
  EXPECT_EQ(lines.size(), left.size()) << testing::PrintToString(lines);
}

// The warning of a plugin folder beyond a narrow open's reach starts where a separator and an 8.3
// name no longer fit below the limit: Windows warns of a folder of 247 characters (247 + 13 >
// 259), not of one of 246; Linux has no such limit.
TEST_F(sim_plugin_loader_test, a_plugin_folder_is_warned_of_from_the_first_length_past_reach) {
  const std::string tail = kSeparator + "ArkApi" + kSeparator + "Plugins" + kSeparator + kPlugin;
  for (const std::size_t length : {246u, 247u}) {
    SCOPED_TRACE(length);
    const std::size_t fixed = root_.string().size() + kSeparator.size() + tail.size();
    ASSERT_LT(fixed, length);
    const fs::path server = root_ / std::string(length - fixed, 'p');
    const fs::path folder = server / "ArkApi" / "Plugins" / kPlugin;
    fs::create_directories(folder);
    fs::copy_file(QM_PLUGIN_PATH, folder / LibraryFile(kPlugin));
    std::ofstream(folder / "levels.json") << R"({"Chance": 0, "MinLevel": 1, "MaxLevel": 2})";
    host_.SetCurrentDir(server.generic_string());
    const std::size_t logged_before = sink_->lines().size();
    ASSERT_TRUE(host_.plugins().Attach(kPlugin).ok);
    ASSERT_TRUE(host_.plugins().Detach(kPlugin).ok);
    const std::vector<std::string> all = sink_->lines();
    const std::vector<std::string> lines(all.begin() + static_cast<long>(logged_before), all.end());
    const std::string warning = "[ArkApi][warning] Plugin Quillomarvence: its folder " +
                                server.string() + tail + " is " + std::to_string(length) +
                                " characters long; a narrow file open reaches 259 characters "
                                "(MAX_PATH), so the plugin may fail to open its files there\r\n";
    const bool warned = sim::NarrowPathLimit() != 0 && length == 247;
    ASSERT_EQ(lines.size(), warned ? 1u : 0u) << testing::PrintToString(lines);
    if (warned) {
      EXPECT_TRUE(lines[0].ends_with(warning)) << lines[0];
    }
  }
}

#ifndef _WIN32
// A plugin folder that cannot be read (here a file in its place) is named in the start-up
// warnings with the system's reason. (Windows reports a file in the way as a path not found: a
// server with no plugins.)
TEST_F(sim_plugin_loader_test, a_plugin_folder_that_cannot_be_read_is_logged) {
  fs::remove_all(root_ / "ArkApi" / "Plugins");
  std::ofstream(root_ / "ArkApi" / "Plugins") << "not a folder";
  host_.plugins().AttachAll();
  EXPECT_TRUE(host_.plugins().Loaded().empty());
  const std::string plugins = Below(root_, {"ArkApi", "Plugins"});
  EXPECT_EQ(sink_->lines().size(), 1u) << testing::PrintToString(sink_->lines());
  ASSERT_FALSE(sink_->lines().empty());
  EXPECT_TRUE(sink_->lines()[0].ends_with("[ArkApi][warning] Plugin folder " + plugins +
                                          " skipped: it cannot be read: " + plugins +
                                          ": Not a directory\r\n"))
      << sink_->lines()[0];
}
#endif

}  // namespace
