// Server folders of any length: the plugin is found, loaded and answers; on Windows, where a
// plugin's own narrow file opens stop at MAX_PATH, a plugin folder beyond it is named in the log
// and on the console with its length and the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;
using qm_test::ServerFolder;

// A server folder name of about `length` characters, in components a file system takes.
std::string NestedName(std::size_t length) {
  std::string name;
  while (name.size() + 50 <= length) name += std::string(49, 'd') + "/";
  return name + std::string(length - name.size(), 'e');
}

TEST(server_folder_length_e2e_test, the_plugin_loads_however_long_the_server_folder_is) {
  const bool windows = fs::path(qm_test::PluginUnderTest()).extension() == ".dll";
  for (const std::size_t length : {20u, 246u, 400u}) {
    SCOPED_TRACE("server folder name of " + std::to_string(length) + " characters");
    const ServerFolder folder(ServerFolder::kWithPlugin, NestedName(length));
    folder.write_config(R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 40})");
    const qm_test::ServerRun run = folder.run("plugins.list\nQuillomarvence.Params\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = run.out_lines();
    ASSERT_EQ(lines.size(), 2u) << run.out << run.err;
    EXPECT_TRUE(lines[0].starts_with("plugin Quillomarvence: loaded")) << lines[0];
    EXPECT_EQ(lines[1], "chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 40");

    // Windows names the folder as it has it (a drive, backslashes) with its length.
    const std::size_t folder_length =
        std::string("Z:").size() + folder.plugin_dir().string().size();
    const std::string warning =
        "\\ArkApi\\Plugins\\Quillomarvence is " + std::to_string(folder_length) +
        " characters long; a narrow file open reaches 259 characters (MAX_PATH)";
    const bool beyond = windows && folder_length + 13 > 259;
    EXPECT_EQ(run.err.find(warning) != std::string::npos, beyond) << run.err;
    EXPECT_EQ(folder.server_log().find(warning) != std::string::npos, beyond)
        << folder.server_log();
  }
}

// A relative --root is measured and opened as its full path: each of the current folder (which
// a process cannot have beyond MAX_PATH) and the root as given is short, the two together are
// beyond the limit. The plugin loads, and on Windows the warning names the full folder.
TEST(server_folder_length_e2e_test, a_relative_root_under_a_deep_current_folder_loads) {
  const bool windows = fs::path(qm_test::PluginUnderTest()).extension() == ".dll";
  const std::string relative = std::string(60, 'r') + "/" + std::string(60, 's');
  const ServerFolder folder(ServerFolder::kWithPlugin, NestedName(180) + "/" + relative);
  folder.write_config(R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 40})");
  std::vector<std::string> argv = qm_test::ServerCommand();
  argv.insert(argv.end(), {"--root", relative});
  qm_test::RunOptions options;
  options.working_dir = folder.root().parent_path().parent_path();
  ASSERT_LT(options.working_dir.string().size() + 2, 259u) << options.working_dir;
  ASSERT_GT(folder.plugin_dir().string().size() + 2, 259u) << folder.plugin_dir();
  const qm_test::ServerRun run =
      qm_test::RunProgram(argv, "plugins.list\nQuillomarvence.Params\n", options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> lines = run.out_lines();
  ASSERT_EQ(lines.size(), 2u) << run.out << run.err;
  EXPECT_TRUE(lines[0].starts_with("plugin Quillomarvence: loaded")) << lines[0];
  EXPECT_EQ(lines[1], "chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 40");
  if (!windows) return;
  std::string full = "Z:" + folder.plugin_dir().string();
  std::replace(full.begin(), full.end(), '/', '\\');
  const std::string warning = "its folder " + full + " is " + std::to_string(full.size()) +
                              " characters long; a narrow file open reaches 259 characters";
  EXPECT_NE(run.err.find(warning), std::string::npos) << warning << " in\n" << run.err;
}

// A log folder or log file that cannot be made or opened is named with the system's reason; on
// Windows, where the log file is opened by a narrow name, a path longer than MAX_PATH less its
// zero (259 characters) also says so, and a path of exactly 259 does not.
TEST(server_folder_length_e2e_test, a_log_beyond_the_narrow_limit_is_said_to_be) {
  const bool windows = fs::path(qm_test::PluginUnderTest()).extension() == ".dll";
  // What a Windows server counts: its drive, then the path as given.
  const std::size_t drive = windows ? std::string("Z:").size() : 0;
  const struct {
    const char* label;
    const char* blocked;  // below the server folder: what is in the way, and is named
    bool folder;          // whether what is in the way is a folder (else a file)
    const char* message;
  } cases[] = {
      {"logs is a file", "logs", false, "server-sim: cannot create "},
      {"server.log is a folder", "logs/server.log", true,
       "server-sim: cannot open the server log "},
  };
  for (const auto& c : cases) {
    for (const std::size_t length : {258u, 259u, 260u}) {
      SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(length) + " characters");
      const ServerFolder holder(ServerFolder::kConfigOnly);
      const std::size_t below = std::string("/").size() + std::string(c.blocked).size();
      const std::size_t base = drive + holder.root().string().size() + 1;
      ASSERT_LT(base + below + 10, length);
      const fs::path root = holder.root() / NestedName(length - base - below);
      const fs::path blocked = root / c.blocked;
      ASSERT_EQ(drive + blocked.string().size(), length) << blocked;
      fs::create_directories(root / "ArkApi" / "Plugins");
      fs::create_directories(c.folder ? blocked : blocked.parent_path());
      if (!c.folder) qm_test::WriteFile(blocked, "");
      std::vector<std::string> argv = qm_test::ServerCommand();
      argv.insert(argv.end(), {"--root", root.string()});
      const qm_test::ServerRun run = qm_test::RunProgram(argv, "");
      EXPECT_EQ(run.exit_code, 1) << run.err;
      EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
      const std::string note = " (the path is " + std::to_string(length) +
                               " characters long; a narrow open reaches 259, MAX_PATH)";
      EXPECT_EQ(run.err.find(note) != std::string::npos, windows && length > 259) << run.err;
      // No other note of a length, at any length.
      EXPECT_EQ(run.err.find("characters long") != std::string::npos, windows && length > 259)
          << run.err;
    }
  }
}

// A logs folder that cannot be made is said with a note of the path's length only where the path
// is beyond what a narrow open reaches (Windows: 259 characters): not at 259, at 260.
TEST(server_folder_length_e2e_test, a_failure_notes_the_length_of_a_path_beyond_max_path) {
  if (fs::path(qm_test::PluginUnderTest()).extension() != ".dll") {
    GTEST_SKIP() << "Linux has no such limit";
  }
  for (const std::size_t length : {259u, 260u}) {
    SCOPED_TRACE(length);
    const fs::path dir = qm_test::MakeTempDir("qm-length-");
    // Windows has the folder as Z:\<path>\logs.
    const std::size_t rest = length - std::string("Z:").size() - dir.string().size() -
                             std::string("/").size() - std::string("/logs").size();
    const fs::path root = dir / NestedName(rest);
    ASSERT_EQ(std::string("Z:").size() + (root / "logs").string().size(), length);
    fs::create_directories(root / "ArkApi" / "Plugins");
    qm_test::WriteFile(root / "logs", "not a folder");
    std::vector<std::string> argv = qm_test::ServerCommand();
    argv.insert(argv.end(), {"--root", root.string()});
    const qm_test::ServerRun run = qm_test::RunProgram(argv, "");
    EXPECT_EQ(run.exit_code, 1);
    // Shown as given, measured as Windows has it.
    std::string shown = (root / "logs").string();
    std::replace(shown.begin(), shown.end(), '/', '\\');
    EXPECT_TRUE(run.err.starts_with("server-sim: cannot create " + shown + ": ")) << run.err;
    const std::string note =
        " (the path is 260 characters long; a narrow open reaches 259, MAX_PATH)";
    EXPECT_EQ(run.err.find(" (the path is ") != std::string::npos, length == 260u) << run.err;
    if (length == 260u) {
      EXPECT_NE(run.err.find(note), std::string::npos) << run.err;
    }
    fs::remove_all(dir);
  }
}

}  // namespace
