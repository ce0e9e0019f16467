// Server folders named in an operator's own language, given to server-sim with --root and as the
// folder it is started in: the plugin loads there, answers, rereads its file there, and the host
// logs there; level-preview check reads a file there. Against a Windows build under Wine the
// programs also run without their manifest, in legacy code pages that can name some of these
// folders and not others; those they cannot name are refused by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;
using qm_test::RunOptions;
using qm_test::ServerFolder;
using qm_test::ServerRun;
using qm_test::ServerSession;

// A space and an accent, Cyrillic, Chinese, and Japanese whose first character's second byte in
// code page 932 is a backslash.
const std::vector<std::string> kNames = {"Serveur é", "Сервер", "服务器", "表示"};

const std::string kFirstConfig = R"({"Chance": 0.25, "MinLevel": 17, "MaxLevel": 77})";
const std::string kFirstParams = "chat 0 0 1 1: Chance 0.25; MinLevel 17; MaxLevel 77";
const std::string kSecondConfig = R"({"Chance": 0.75, "MinLevel": 18, "MaxLevel": 88})";
const std::string kSecondParams = "chat 0 0 1 1: Chance 0.75; MinLevel 18; MaxLevel 88";
const std::string kConfigInFolder = "ArkApi/Plugins/Quillomarvence/levels.json";
const std::string kCheckVerdict = ": the plugin will use Chance 0.25, MinLevel 17, MaxLevel 77";
const std::string kCheckChance =
    ": Chance 0.25 raises about 25.3 % of the rolls below MinLevel 17 (a draw between 0 and 0.99 "
    "must fall below Chance)";

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// One way of running the programs: which server and level-preview, their environment, and the
// narrow bytes of each folder name in the code page they then use, taken from the code page's
// own table (a name that is absent has a character the code page lacks).
struct Setting {
  std::string label;
  std::string server;
  std::string level_preview;  // empty when the build has no level-preview
  std::vector<std::string> environment;
  std::string code_page;  // as the programs name it in messages
  std::map<std::string, std::string> narrow;
};

std::string LevelPreviewUnderTest() {
  const std::string chosen = FromEnvironment("QM_TEST_LEVEL_PREVIEW");
#ifdef QM_LEVEL_PREVIEW
  if (chosen.empty()) return QM_LEVEL_PREVIEW;
#endif
  return chosen;
}

// The programs as built (on Windows with the manifest that selects UTF-8, whatever the locale)
// and, given a Windows build's programs without it, legacy code pages as Wine takes them from
// the locale (compiled into QM_TEST_LOCALES).
std::vector<Setting> Settings() {
  std::map<std::string, std::string> every_name;
  for (const std::string& name : kNames) every_name[name] = name;
  const std::string server = qm_test::ServerCommand().back();
  const std::string level_preview = LevelPreviewUnderTest();
  std::vector<Setting> settings{
      {"as built", server, level_preview, {"LC_ALL=C.UTF-8"}, "", every_name}};

  const std::string legacy_server = FromEnvironment("QM_TEST_SERVER_SIM_NO_MANIFEST");
  if (legacy_server.empty()) return settings;
  const std::string legacy_preview = FromEnvironment("QM_TEST_LEVEL_PREVIEW_NO_MANIFEST");
  const std::string locales = "LOCPATH=" + FromEnvironment("QM_TEST_LOCALES");
  settings.push_back({"as built, in a locale of code page 1251",
                      server,
                      level_preview,
                      {locales, "LC_ALL=ru_RU.UTF-8"},
                      "",
                      every_name});
  settings.push_back({"without manifest, code page 1252",
                      legacy_server,
                      legacy_preview,
                      {"LC_ALL=C.UTF-8"},
                      "1252",
                      {{"Serveur é", "Serveur \xE9"}}});
  settings.push_back({"without manifest, code page 1251",
                      legacy_server,
                      legacy_preview,
                      {locales, "LC_ALL=ru_RU.UTF-8"},
                      "1251",
                      {{"Сервер", "\xD1\xE5\xF0\xE2\xE5\xF0"}}});
  settings.push_back({"without manifest, code page 936",
                      legacy_server,
                      legacy_preview,
                      {locales, "LC_ALL=zh_CN.UTF-8"},
                      "936",
                      {{"Serveur é", "Serveur \xA8\xA6"},
                       {"Сервер", "\xA7\xB3\xA7\xD6\xA7\xE2\xA7\xD3\xA7\xD6\xA7\xE2"},
                       {"服务器", "\xB7\xFE\xCE\xF1\xC6\xF7"},
                       {"表示", "\xB1\xED\xCA\xBE"}}});
  settings.push_back({"without manifest, code page 932",
                      legacy_server,
                      legacy_preview,
                      {locales, "LC_ALL=ja_JP.UTF-8"},
                      "932",
                      {{"Сервер", "\x84\x52\x84\x75\x84\x82\x84\x72\x84\x75\x84\x82"},
                       {"表示", "\x95\x5C\x8E\xA6"}}});
  return settings;
}

enum class Way { kRoot, kInside };

// The server `program` on `folder`: given it with --root, or (with OptionsOn) started inside it.
std::vector<std::string> CommandOn(const std::string& program, const ServerFolder& folder,
                                   Way way) {
  std::vector<std::string> argv = qm_test::EmulatedCommand(program);
  if (way == Way::kRoot) argv.insert(argv.end(), {"--root", folder.root().string()});
  return argv;
}

RunOptions OptionsOn(const Setting& setting, const ServerFolder& folder, Way way) {
  return {way == Way::kInside ? folder.root() : fs::path(), setting.environment};
}

const char* WayName(Way way) { return way == Way::kRoot ? "--root" : "started inside"; }

TEST(server_folder_names_e2e_test, the_plugin_runs_in_every_folder_the_code_page_can_name) {
  for (const Setting& setting : Settings()) {
    for (const auto& [name, narrow] : setting.narrow) {
      for (const Way way : {Way::kRoot, Way::kInside}) {
        SCOPED_TRACE(setting.label + ", folder " + name + ", " + WayName(way));
        ServerFolder folder(ServerFolder::kWithPlugin, name);
        folder.write_config(kFirstConfig);
        ServerSession session(CommandOn(setting.server, folder, way),
                              OptionsOn(setting, folder, way),
                              folder.root().parent_path() / "stderr.txt");
        // Each command answers with exactly one line.
        EXPECT_EQ(session.command("Quillomarvence.Params", ""),
                  std::vector<std::string>{kFirstParams});
        folder.write_config(kSecondConfig);
        EXPECT_EQ(session.command("Quillomarvence.Reload", ""),
                  std::vector<std::string>{"chat 0 1 0 1: Reloaded config"});
        EXPECT_EQ(session.command("Quillomarvence.Params", ""),
                  std::vector<std::string>{kSecondParams});
        folder.write_config("{");
        EXPECT_EQ(session.command("Quillomarvence.Reload", ""),
                  std::vector<std::string>{"chat 1 0 0 1: Failed to reload config"});
        EXPECT_EQ(session.finish(), 0) << session.err();
        // The host's log in the folder, with the plugin's line about the failed reload.
        EXPECT_NE(folder.server_log().find("[Quillomarvence][error]"), std::string::npos)
            << folder.server_log();
      }
    }
  }
}

TEST(server_folder_names_e2e_test, a_folder_the_code_page_cannot_name_is_refused_by_its_name) {
  bool refused_any = false;
  for (const Setting& setting : Settings()) {
    for (const std::string& name : kNames) {
      if (setting.narrow.contains(name)) continue;
      for (const Way way : {Way::kRoot, Way::kInside}) {
        SCOPED_TRACE(setting.label + ", folder " + name + ", " + WayName(way));
        refused_any = true;
        ServerFolder folder(ServerFolder::kWithPlugin, name);
        folder.write_config(kFirstConfig);
        const ServerRun run =
            qm_test::RunProgram(CommandOn(setting.server, folder, way), "Quillomarvence.Params\n",
                                OptionsOn(setting, folder, way));
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        // Given with --root, the folder is named as given, with the system's separator (only a
        // Windows program meets a name its code page cannot write); started inside, as the system
        // names its current folder (ending in the same name).
        std::string given = folder.root().string();
        std::replace(given.begin(), given.end(), '/', '\\');
        const std::string named = way == Way::kRoot ? "the folder name \"" + given : name;
        EXPECT_NE(run.err.find(named + "\" cannot be written in this system's code page (" +
                               setting.code_page + ")"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find('?'), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("not a directory"), std::string::npos) << run.err;
      }
    }
  }
  if (!refused_any) GTEST_SKIP() << "every code page under test names every folder";
}

TEST(server_folder_names_e2e_test, a_plugin_folder_the_code_page_cannot_name_is_skipped_by_name) {
  bool skipped_any = false;
  for (const Setting& setting : Settings()) {
    const auto unnamable = std::find_if(kNames.begin(), kNames.end(), [&](const std::string& name) {
      return !setting.narrow.contains(name);
    });
    if (unnamable == kNames.end()) continue;
    SCOPED_TRACE(setting.label + ", plugin folder " + *unnamable);
    skipped_any = true;
    // A second plugin beside the real one, in a folder named as the code page cannot write.
    ServerFolder folder;
    folder.write_config(kFirstConfig);
    const fs::path plugin = qm_test::PluginUnderTest();
    const fs::path other = folder.root() / "ArkApi" / "Plugins" / qm_test::PathFromUtf8(*unnamable);
    fs::create_directories(other);
    fs::copy_file(plugin, other / (qm_test::PathFromUtf8(*unnamable) += plugin.extension()));
    // A name without a blank can be typed as one word: it is refused with the same reason.
    const bool typed = unnamable->find(' ') == std::string::npos;
    const std::string input = "plugins.list\n" + (typed ? "plugins.load " + *unnamable + "\n" : "");
    const ServerRun run = qm_test::RunProgram(CommandOn(setting.server, folder, Way::kRoot), input,
                                              {{}, setting.environment});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = run.out_lines();
    ASSERT_EQ(lines.size(), typed ? 2u : 1u) << run.out;
    EXPECT_TRUE(lines[0].starts_with("plugin Quillomarvence: loaded")) << lines[0];
    if (typed) {
      EXPECT_EQ(lines[1], "error: plugins.load: plugin " + *unnamable +
                              " cannot be loaded: its name cannot be written in this system's "
                              "code page (" +
                              setting.code_page + "), in which a plugin names its files");
    }
    EXPECT_NE(run.err.find(*unnamable +
                           " skipped: its name cannot be written in this system's "
                           "code page (" +
                           setting.code_page + ")"),
              std::string::npos)
        << run.err;
  }
  if (!skipped_any) GTEST_SKIP() << "every code page under test names every folder";
}

// Plugin folders named outside ASCII, and the code pages that can write each ("" is UTF-8, the
// programs as built).
const std::map<std::string, std::set<std::string>> kPluginFolders = {
    {"Café", {"", "1252", "936"}},
    {"Сервер", {"", "1251", "936", "932"}},
    {"表示", {"", "936", "932"}},
};

TEST(server_folder_names_e2e_test, a_plugin_folder_the_code_page_can_write_is_typed_by_its_name) {
  for (const Setting& setting : Settings()) {
    for (const auto& [name, code_pages] : kPluginFolders) {
      if (!code_pages.contains(setting.code_page)) continue;
      SCOPED_TRACE(setting.label + ", plugin folder " + name);
      ServerFolder folder;
      folder.write_config(kFirstConfig);
      const fs::path plugin = qm_test::PluginUnderTest();
      const fs::path plugins = folder.root() / "ArkApi" / "Plugins";
      const fs::path other = plugins / qm_test::PathFromUtf8(name);
      fs::create_directories(other);
      fs::copy_file(plugin, other / (qm_test::PathFromUtf8(name) += plugin.extension()));
      // And a library that is not one, which the log names, in place, as it loads it.
      fs::create_directories(plugins / "Broken");
      qm_test::WriteFile(plugins / "Broken" / ("Broken" + plugin.extension().string()),
                         "not a library\n");
      const ServerRun run = qm_test::RunProgram(
          CommandOn(setting.server, folder, Way::kRoot),
          "plugins.list\nplugins.unload " + name + "\nplugins.load " + name + "\nplugins.list\n",
          {{}, setting.environment});
      EXPECT_EQ(run.exit_code, 0) << run.err;
      const std::vector<std::string> lines = run.out_lines();
      const auto shown = [&](const std::string& line) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& out) {
                 return out.starts_with(line);
               }) != lines.end();
      };
      EXPECT_TRUE(shown("plugin " + name + ": loaded")) << run.out;
      EXPECT_TRUE(shown("plugin " + name + " unloaded")) << run.out;
      EXPECT_TRUE(shown("plugin " + name + " loaded")) << run.out;
      EXPECT_TRUE(shown("plugin Quillomarvence: loaded")) << run.out;
      EXPECT_TRUE(base::IsValidUtf8(run.out)) << run.out;

      // The log in one encoding, with the failed load on one line and its file in place.
      const std::string log = folder.server_log();
      EXPECT_TRUE(base::IsValidUtf8(log)) << log;
      std::istringstream log_lines(log);
      bool failed_line = false;
      bool loading_line = false;
      for (std::string line; std::getline(log_lines, line);) {
        const std::string loading = "[ArkApi][info] Loading plugin Broken (no version) from ";
        if (const std::size_t from = line.find(loading); from != std::string::npos) {
          loading_line = true;
          std::string library =
              (plugins / "Broken" / ("Broken" + plugin.extension().string())).string();
          if (plugin.extension() == ".dll") std::replace(library.begin(), library.end(), '/', '\\');
          EXPECT_EQ(line.substr(from + loading.size()), library + "\r");
        }
        const std::string failed = "[ArkApi][error] Failed to load plugin Broken: ";
        const std::size_t at = line.find(failed);
        if (at == std::string::npos) continue;
        const std::string message = line.substr(at + failed.size());
        failed_line = true;
        EXPECT_EQ(message.find('\r'), message.size() - 1) << line;
        EXPECT_EQ(message.find("%1"), std::string::npos) << line;
        // A Windows operator reads one separator.
        if (plugin.extension() == ".dll") EXPECT_EQ(message.find('/'), std::string::npos) << line;
      }
      EXPECT_TRUE(failed_line) << log;
      EXPECT_TRUE(loading_line) << log;
    }
  }
}

TEST(server_folder_names_e2e_test, level_preview_checks_a_file_in_every_folder) {
  const std::vector<Setting> settings = Settings();
  if (settings.front().level_preview.empty()) GTEST_SKIP() << "this build has no level-preview";
  for (const Setting& setting : settings) {
    if (setting.level_preview.empty()) continue;
    for (const std::string& name : kNames) {
      SCOPED_TRACE(setting.label + ", folder " + name);
      ServerFolder folder(ServerFolder::kConfigOnly, name);
      folder.write_config(kFirstConfig);
      const std::string path = folder.config_path().string();
      std::vector<std::string> by_path = qm_test::EmulatedCommand(setting.level_preview);
      by_path.insert(by_path.end(), {"check", path});
      const ServerRun run = qm_test::RunProgram(by_path, "", {{}, setting.environment});
      // A Windows build names files with the system's separator, '\\'.
      const bool windows = setting.level_preview.ends_with(".exe");
      const std::string config_in_folder =
          windows ? "ArkApi\\Plugins\\Quillomarvence\\levels.json" : kConfigInFolder;
      if (const auto narrow = setting.narrow.find(name); narrow != setting.narrow.end()) {
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // The report names the file in the code page's own bytes.
        std::string root = folder.root().parent_path().string();
        if (windows) std::replace(root.begin(), root.end(), '/', '\\');
        const std::string narrow_path = root + (windows ? "\\" : "/") + narrow->second +
                                        (windows ? "\\" : "/") + config_in_folder;
        EXPECT_EQ(run.out_lines(), (std::vector<std::string>{narrow_path + kCheckVerdict,
                                                             narrow_path + kCheckChance}));
        // A folder in the file's place is named as one, whatever the folder names around it.
        fs::remove(folder.config_path());
        fs::create_directory(folder.config_path());
        const ServerRun folder_run = qm_test::RunProgram(by_path, "", {{}, setting.environment});
        EXPECT_EQ(folder_run.exit_code, 1) << folder_run.err;
        ASSERT_FALSE(folder_run.out_lines().empty()) << folder_run.err;
        EXPECT_EQ(folder_run.out_lines().front(),
                  narrow_path + ": error: cannot open the file: Is a directory");
        fs::remove(folder.config_path());
        folder.write_config(kFirstConfig);
      } else {
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("the argument \"" + path +
                               "\" cannot be written in this system's code page (" +
                               setting.code_page + ")"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find('?'), std::string::npos) << run.err;
      }
      // Started inside the folder, check's default file is a relative name that every code page
      // can write.
      std::vector<std::string> inside = qm_test::EmulatedCommand(setting.level_preview);
      inside.push_back("check");
      const ServerRun here = qm_test::RunProgram(inside, "", {folder.root(), setting.environment});
      EXPECT_EQ(here.exit_code, 0) << here.err;
      EXPECT_EQ(here.out_lines(), (std::vector<std::string>{config_in_folder + kCheckVerdict,
                                                            config_in_folder + kCheckChance}));
    }
  }
}

}  // namespace
