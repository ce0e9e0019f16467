// One library file is one plugin: a second plugin folder that leads to the loaded plugin's file
// (a symbolic link, a hard link) is refused, at start-up and by command, in every order of loads
// and unloads, and on Windows a name typed in other letter case is the folder's own plugin. After
// every step the plugin answers as one plugin: its command, its raise, one "loaded" line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;
using qm_test::ServerFolder;
using qm_test::ServerSession;

const std::string kPlugin = "Quillomarvence";
const std::string kParams = "chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 40";

bool WindowsPlugin() { return fs::path(qm_test::PluginUnderTest()).extension() == ".dll"; }

std::string SameFile(const std::string& refused, const std::string& loaded) {
  return "plugin " + refused + " is the same file as plugin " + loaded + ", which is loaded";
}

// The plugin answers its command, raises every roll with Chance 1, and plugins.list shows one
// plugin loaded: `loaded`.
void ExpectOnePlugin(ServerSession& session, const std::string& loaded) {
  EXPECT_EQ(session.command("Quillomarvence.Params", ""), std::vector<std::string>{kParams});
  const std::vector<std::string> spawn = session.command("spawn 100 1:1:10", "full bar");
  EXPECT_TRUE(!spawn.empty() && spawn.front().ends_with(" after; raised 100 (100%)"))
      << testing::PrintToString(spawn);
  session.send("plugins.list");
  const std::vector<std::string> list = session.command("mark", "unknown command: mark");
  std::vector<std::string> loaded_lines;
  for (const std::string& line : list) {
    if (line.find(": loaded") != std::string::npos) loaded_lines.push_back(line);
  }
  // A Windows DLL's line ends with its version.
  EXPECT_TRUE(loaded_lines.size() == 1 &&
              loaded_lines[0].starts_with("plugin " + loaded + ": loaded"))
      << testing::PrintToString(list);
}

enum class Link { kSymbolic, kHard };

struct Row {
  Link link;
  std::string other;  // the second plugin folder, sorting before or after the plugin's own
};

TEST(plugin_identity_e2e_test, a_second_folder_leading_to_the_loaded_file_is_refused) {
  const Row rows[] = {{Link::kSymbolic, "Aaa"},
                      {Link::kSymbolic, "Zzz"},
                      {Link::kHard, "Aaa"},
                      {Link::kHard, "Zzz"}};
  for (const Row& row : rows) {
    SCOPED_TRACE((row.link == Link::kSymbolic ? "symbolic link " : "hard link ") + row.other);
    ServerFolder folder;
    folder.write_config(R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 40})");
    const std::string extension = fs::path(qm_test::PluginUnderTest()).extension().string();
    const fs::path own = folder.plugin_dir() / (kPlugin + extension);
    const fs::path other_dir = folder.root() / "ArkApi" / "Plugins" / row.other;
    fs::create_directories(other_dir);
    const fs::path other_library = other_dir / (row.other + extension);
    if (row.link == Link::kSymbolic) {
      fs::create_symlink(own, other_library);
    } else {
      fs::create_hard_link(own, other_library);
    }
    // At start-up the first in name order loads and the other is refused.
    const std::string first = row.other < kPlugin ? row.other : kPlugin;
    const std::string second = row.other < kPlugin ? kPlugin : row.other;
    ServerSession session(folder);
    ExpectOnePlugin(session, first);
    EXPECT_NE(
        session.err().find("Failed to load plugin " + second + ": " + SameFile(second, first)),
        std::string::npos)
        << session.err();

    // By command, each way round.
    EXPECT_EQ(session.command("plugins.load " + second, ""),
              std::vector<std::string>{"error: plugins.load: " + SameFile(second, first)});
    ExpectOnePlugin(session, first);
    EXPECT_EQ(session.command("plugins.unload " + first, ""),
              std::vector<std::string>{"plugin " + first + " unloaded"});
    EXPECT_EQ(session.command("plugins.load " + second, ""),
              std::vector<std::string>{"plugin " + second + " loaded"});
    ExpectOnePlugin(session, second);
    EXPECT_EQ(session.command("plugins.load " + first, ""),
              std::vector<std::string>{"error: plugins.load: " + SameFile(first, second)});
    ExpectOnePlugin(session, second);
    EXPECT_EQ(session.command("plugins.unload " + second, ""),
              std::vector<std::string>{"plugin " + second + " unloaded"});
    EXPECT_EQ(session.command("plugins.load " + first, ""),
              std::vector<std::string>{"plugin " + first + " loaded"});
    ExpectOnePlugin(session, first);
    EXPECT_EQ(session.finish(), 0) << session.err();
    // Nothing of the loaded plugin was taken away by a refused load.
    EXPECT_EQ(session.err().find("left hook"), std::string::npos) << session.err();
  }
}

// A name in other letter case: on Windows the folder's own plugin, shown as the folder has it;
// on Linux another name, which no folder has.
TEST(plugin_identity_e2e_test, letter_case_names_the_same_plugin_where_the_system_does) {
  ServerFolder folder;
  folder.write_config(R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 40})");
  ServerSession session(folder);
  ExpectOnePlugin(session, kPlugin);
  if (WindowsPlugin()) {
    EXPECT_EQ(
        session.command("plugins.load quillomarvence", ""),
        std::vector<std::string>{"error: plugins.load: plugin Quillomarvence is already loaded"});
    ExpectOnePlugin(session, kPlugin);
    EXPECT_EQ(session.command("plugins.unload QUILLOMARVENCE", ""),
              std::vector<std::string>{"plugin Quillomarvence unloaded"});
    EXPECT_EQ(session.command("plugins.load quillomarvence", ""),
              std::vector<std::string>{"plugin Quillomarvence loaded"});
    ExpectOnePlugin(session, kPlugin);
  } else {
    const std::vector<std::string> load = session.command("plugins.load quillomarvence", "");
    ASSERT_EQ(load.size(), 1u);
    EXPECT_TRUE(load[0].starts_with("error: plugins.load: no plugin quillomarvence (no file "))
        << load[0];
    EXPECT_EQ(
        session.command("plugins.unload QUILLOMARVENCE", ""),
        std::vector<std::string>{"error: plugins.unload: plugin QUILLOMARVENCE is not loaded"});
    ExpectOnePlugin(session, kPlugin);
  }
  EXPECT_EQ(session.finish(), 0) << session.err();
}

// Two folders whose names differ only in letter case, the second holding a hard link to the
// plugin's file (a case-sensitive folder on Windows: Wine's over a Linux file system). Windows
// leaves the second out as the same name; Linux takes it as a name of its own and refuses its
// library as the loaded one's. Either way one plugin is loaded.
TEST(plugin_identity_e2e_test, a_folder_named_in_other_letter_case_is_one_plugin) {
  ServerFolder folder;
  folder.write_config(R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 40})");
  const std::string extension = fs::path(qm_test::PluginUnderTest()).extension().string();
  const fs::path other = folder.root() / "ArkApi" / "Plugins" / "quillomarvence";
  fs::create_directories(other);
  fs::create_hard_link(folder.plugin_dir() / (kPlugin + extension),
                       other / ("quillomarvence" + extension));
  ServerSession session(folder);
  ExpectOnePlugin(session, kPlugin);
  const std::string expected =
      WindowsPlugin()
          ? "quillomarvence skipped: its name differs from plugin folder "
            "Quillomarvence's only in letter case"
          : "Failed to load plugin quillomarvence: " + SameFile("quillomarvence", kPlugin);
  EXPECT_NE(session.err().find(expected), std::string::npos) << session.err();
  EXPECT_EQ(session.finish(), 0) << session.err();
}

// Of three such folders each holding a library of its own, a name typed as one of them loads that
// one on Windows, in whichever order the system lists them. (On Linux the names are three
// plugins, and a typed name matches one folder only.)
TEST(plugin_identity_e2e_test, a_name_typed_as_one_of_the_case_variants_loads_that_folder) {
  if (!WindowsPlugin()) GTEST_SKIP() << "names compare by their bytes on Linux";
  ServerFolder folder;
  folder.write_config(R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 40})");
  const std::string extension = fs::path(qm_test::PluginUnderTest()).extension().string();
  const std::vector<std::string> names = {kPlugin, "quillomarvence", "QUILLOMARVENCE"};
  // At start-up the first of them in byte order is the one loaded.
  std::string input = "plugins.unload Quillomarvence\n";
  std::vector<std::string> expected = {"plugin QUILLOMARVENCE unloaded"};
  for (const std::string& name : names) {
    if (name != kPlugin) {
      const fs::path other = folder.root() / "ArkApi" / "Plugins" / name;
      fs::create_directories(other);
      fs::copy_file(folder.plugin_dir() / (kPlugin + extension), other / (name + extension));
    }
    input += "plugins.load " + name + "\nplugins.unload " + name + "\n";
    expected.push_back("plugin " + name + " loaded");
    expected.push_back("plugin " + name + " unloaded");
  }
  // A name written as none of them: the first in byte order, whatever the listing's order.
  input += "plugins.load quillomarvencE\nplugins.unload QUILLOMARVENCE\n";
  expected.push_back("plugin QUILLOMARVENCE loaded");
  expected.push_back("plugin QUILLOMARVENCE unloaded");
  const qm_test::ServerRun run = folder.run(input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out_lines(), expected) << run.err;
}

// Of two folders whose names differ only in letter case, the first in byte order is the plugin
// and the other is left out, whatever order the system lists them in: pairs made in both orders.
TEST(plugin_identity_e2e_test, of_case_variants_the_first_in_byte_order_is_kept) {
  if (!WindowsPlugin()) GTEST_SKIP() << "names compare by their bytes on Linux";
  ServerFolder folder;
  folder.write_config(R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 40})");
  // Each pair made in the order written: the byte-order first made first, or second.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Alpha", "alpha"}, {"bETA", "Beta"}, {"GAMMA", "gamma"}, {"dELTA", "Delta"},
      {"Zed", "zed"},     {"yak", "Yak"},   {"OmegA", "omega"}, {"nU", "Nu"}};
  const fs::path plugins = folder.root() / "ArkApi" / "Plugins";
  for (const auto& [first, second] : pairs) {
    for (const std::string& name : {first, second}) {
      fs::create_directories(plugins / name);
      qm_test::WriteFile(plugins / name / (name + ".dll"), "x");
    }
  }
  const qm_test::ServerRun run = folder.run("");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string log = folder.server_log();
  std::string shown = plugins.string();
  std::replace(shown.begin(), shown.end(), '/', '\\');
  for (const auto& [first, second] : pairs) {
    const bool first_kept = first < second;
    const std::string& kept = first_kept ? first : second;
    const std::string& left = first_kept ? second : first;
    const std::string line = "[ArkApi][warning] Plugin folder " + shown + "\\" + left +
                             " skipped: its name differs from plugin folder " + kept +
                             "'s only in letter case";
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  }
}

}  // namespace
