// What server-sim tells an operator after a failed start: a plugin file the system cannot load is
// refused (never a crash), and named as the file to copy again; the console's commands for
// levels.json run as printed, pasted into the system's shell, from a folder whose name has a
// space, a quote and a letter beyond ASCII. Against a Windows build under Wine the commands run
// through cmd.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "project_version.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;
using qm_test::ServerFolder;
using qm_test::ServerRun;
using qm_test::WithLf;

bool WindowsServer() { return qm_test::PluginUnderTest().ends_with(".dll"); }

// A path as a Windows server shows a Unix one (drive Z: being /): backslashes throughout.
std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The text after `prefix` on the line of `text` that starts with it; empty when none does.
std::string LineAfter(const std::string& text, const std::string& prefix) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.starts_with(prefix)) return line.substr(prefix.size());
    at = end + 1;
  }
  return {};
}

qm_test::RunOptions In(const fs::path& folder, std::vector<std::string> environment = {}) {
  qm_test::RunOptions options;
  options.working_dir = folder;
  options.environment = std::move(environment);
  return options;
}

// Runs a command line as a person pasting it would, in `folder`: `sh -c` for a Linux server; for a
// Windows one cmd under Wine, given the line through a variable that `call` parses once expanded
// (Wine's cmd looks a built-in command such as copy up before it expands a variable; Windows' cmd
// parses a typed line after).
ServerRun Pasted(const std::string& line, const fs::path& folder) {
  if (!WindowsServer()) return qm_test::RunProgram({"/bin/sh", "-c", line}, "", In(folder));
  std::vector<std::string> argv = qm_test::EmulatedCommand("cmd");
  argv.insert(argv.end(), {"/c", "call", "%QM_HINT%"});
  return qm_test::RunProgram(argv, "", In(folder, {"QM_HINT=" + line}));
}

// The server under test and level-preview copied into `folder`, with a Windows build's DLLs:
// the programs of a package unpacked there. Returns the server's path.
fs::path CopyProgramsInto(const fs::path& folder) {
  const fs::path server = qm_test::ServerCommand().back();
  const fs::path built = server.parent_path();
  fs::create_directories(folder);
  const std::string level_preview = WindowsServer() ? "level-preview.exe" : "level-preview";
  fs::copy_file(built / level_preview, folder / level_preview);
  fs::copy_file(server, folder / server.filename());
  if (WindowsServer()) {
    for (const auto& entry : fs::directory_iterator(built)) {
      if (entry.path().extension() == ".dll")
        fs::copy_file(entry.path(), folder / entry.path().filename());
    }
  }
  return folder / server.filename();
}

class plugin_hints_e2e_test : public testing::Test {
 protected:
  // A server folder whose name has a space, a quote and a letter beyond ASCII, holding the
  // programs in bin/.
  ServerFolder folder_{ServerFolder::kWithPlugin, "Serveur d'\xc3\xa9t\xc3\xa9"};
  const fs::path server_ = CopyProgramsInto(folder_.root() / "bin");

  // Starts the copied server in the server folder (--root given as well) with `input`.
  ServerRun Run(const std::string& input) const {
    std::vector<std::string> argv = qm_test::EmulatedCommand(server_.string());
    argv.insert(argv.end(), {"--root", folder_.root().string()});
    return qm_test::RunProgram(argv, input, In(folder_.root()));
  }

  // The temporary folder that holds the server folder, whose path has only letters, digits and
  // `/._-`.
  std::string Root() const { return folder_.root().parent_path().string(); }
};

TEST_F(plugin_hints_e2e_test, the_check_and_fix_lines_run_as_printed) {
  folder_.write_config("{\"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150,}\n");
  const ServerRun failed = Run("quit\n");
  ASSERT_EQ(failed.exit_code, 0) << failed.err;
  const std::string err = WithLf(failed.err);
  const std::string check = LineAfter(err, "  to see what is wrong in its file: ");
  const std::string fix = LineAfter(
      err, "  to repair what has one meaning (the old file kept beside it as levels.json.bak): ");
  // Written out: the quote of the folder's name closes the quoting, is escaped, and reopens it.
  const std::string config =
      WindowsServer()
          ? Backslashed(Root()) +
                "\\Serveur d'\xc3\xa9t\xc3\xa9\\ArkApi\\Plugins\\Quillomarvence\\levels.json"
          : Root() + "/Serveur d'\xc3\xa9t\xc3\xa9/ArkApi/Plugins/Quillomarvence/levels.json";
  if (WindowsServer()) {
    const std::string program =
        "\"Z:" + Backslashed(Root()) + "\\Serveur d'\xc3\xa9t\xc3\xa9\\bin\\level-preview.exe\"";
    EXPECT_EQ(check, program + " check \"" + config + "\"") << err;
    EXPECT_EQ(fix, program + " check --fix \"" + config + "\"") << err;
  } else {
    const std::string program =
        "'" + Root() + "/Serveur d'\\''\xc3\xa9t\xc3\xa9/bin/level-preview'";
    const std::string quoted =
        "'" + Root() +
        "/Serveur d'\\''\xc3\xa9t\xc3\xa9/ArkApi/Plugins/Quillomarvence/levels.json'";
    EXPECT_EQ(check, program + " check " + quoted) << err;
    EXPECT_EQ(fix, program + " check --fix " + quoted) << err;
  }

  // Pasted, each gives level-preview's own report of the file, as when it is run by hand.
  std::vector<std::string> by_hand = qm_test::EmulatedCommand(
      (server_.parent_path() / (WindowsServer() ? "level-preview.exe" : "level-preview")).string());
  by_hand.insert(by_hand.end(), {"check", config});
  const ServerRun expected = qm_test::RunProgram(by_hand, "", In(folder_.root()));
  ASSERT_EQ(expected.exit_code, 1) << expected.out << expected.err;
  ASSERT_NE(expected.out.find("levels.json:1:49: error: "), std::string::npos) << expected.out;
  const ServerRun checked = Pasted(check, folder_.root());
  EXPECT_EQ(checked.exit_code, 1) << checked.err;
  EXPECT_EQ(checked.out, expected.out) << checked.err;

  const ServerRun fixed = Pasted(fix, folder_.root());
  EXPECT_EQ(fixed.exit_code, 0) << fixed.out << fixed.err;
  EXPECT_TRUE(fs::exists(folder_.plugin_dir() / "levels.json.bak"));
  const ServerRun started = Run("Quillomarvence.Params\n");
  EXPECT_EQ(started.exit_code, 0) << started.err;
  EXPECT_EQ(started.out_lines(),
            std::vector<std::string>{"chat 0 0 1 1: Chance 0.5; MinLevel 30; MaxLevel 150"})
      << started.err;
}

// A server with no level-preview beside it names the program only, as found on PATH.
TEST_F(plugin_hints_e2e_test, without_level_preview_beside_the_server_the_hint_names_it_alone) {
  fs::remove(server_.parent_path() / (WindowsServer() ? "level-preview.exe" : "level-preview"));
  folder_.write_config("{");
  const ServerRun failed = Run("quit\n");
  ASSERT_EQ(failed.exit_code, 0) << failed.err;
  const std::string check = LineAfter(WithLf(failed.err), "  to see what is wrong in its file: ");
  EXPECT_TRUE(check.starts_with("level-preview check ")) << failed.err;
}

TEST_F(plugin_hints_e2e_test, a_missing_levels_json_is_copied_from_the_sample_as_printed) {
  const std::string sample = "{\"Chance\": 0.25, \"MinLevel\": 10, \"MaxLevel\": 20}\n";
  qm_test::WriteFile(folder_.plugin_dir() / "levels.json.sample", sample);
  const ServerRun failed = Run("quit\n");
  ASSERT_EQ(failed.exit_code, 0) << failed.err;
  const std::string copy =
      LineAfter(WithLf(failed.err), "  it has no levels.json; to start from the sample: ");
  if (WindowsServer()) {
    const std::string plugin_dir =
        Backslashed(Root()) + "\\Serveur d'\xc3\xa9t\xc3\xa9\\ArkApi\\Plugins\\Quillomarvence\\";
    EXPECT_EQ(copy,
              "copy /-y \"" + plugin_dir + "levels.json.sample\" \"" + plugin_dir + "levels.json\"")
        << failed.err;
  } else {
    const std::string plugin_dir =
        Root() + "/Serveur d'\\''\xc3\xa9t\xc3\xa9/ArkApi/Plugins/Quillomarvence/";
    EXPECT_EQ(copy, "cp -n '" + plugin_dir + "levels.json.sample' '" + plugin_dir + "levels.json'")
        << failed.err;
  }
  ASSERT_FALSE(copy.empty()) << failed.err;
  const ServerRun copied = Pasted(copy, folder_.root());
  EXPECT_EQ(copied.exit_code, 0) << copied.out << copied.err;
  EXPECT_EQ(qm_test::ReadFile(folder_.config_path()), sample);
  const ServerRun started = Run("Quillomarvence.Params\n");
  EXPECT_EQ(started.out_lines(),
            std::vector<std::string>{"chat 0 0 1 1: Chance 0.25; MinLevel 10; MaxLevel 20"})
      << started.err;

  // With levels.json there, the copy is no longer offered.
  folder_.write_config("{}");
  const ServerRun again = Run("quit\n");
  EXPECT_EQ(WithLf(again.err).find("to start from the sample"), std::string::npos) << again.err;
}

// A plugin file cut short, empty or not a library: refused with what is wrong, logged and listed;
// the server goes on without it, and the hint names the plugin file, not levels.json.
TEST(plugin_hints_e2e_test_files, a_plugin_file_the_system_cannot_load_is_refused) {
  const std::string whole = qm_test::ReadFile(qm_test::PluginUnderTest());
  const struct {
    const char* label;
    std::string bytes;
    std::string linux_refusal;
  } cases[] = {
      {"cut short", whole.substr(0, 50000),
       "the file is cut short (50000 of " + std::to_string(whole.size()) +
           " bytes); copy it again"},
      {"empty", "", "the file is empty (0 bytes); copy it again"},
      {"not a library", "<html>404</html>\n",
       "the file is not a shared library (17 bytes, no ELF header)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ServerFolder folder;
    folder.write_config("{\"Chance\": 1, \"MinLevel\": 30, \"MaxLevel\": 150}");
    const fs::path plugin = folder.plugin_dir() / fs::path(qm_test::PluginUnderTest()).filename();
    qm_test::WriteFile(plugin, c.bytes);
    const ServerRun run = folder.run("plugins.list\nroll 12\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = run.out_lines();
    ASSERT_EQ(lines.size(), 2u) << run.out << run.err;
    ASSERT_TRUE(lines[0].starts_with("plugin Quillomarvence: failed to load: ")) << lines[0];
    // The Windows system's own text for the file, which names it.
    const std::string refusal =
        WindowsServer()
            ? lines[0].substr(std::string("plugin Quillomarvence: failed to load: ").size())
            : c.linux_refusal;
    const std::string shown = WindowsServer() ? Backslashed(plugin.string()) : plugin.string();
    if (WindowsServer()) {
      EXPECT_NE(refusal.find(shown), std::string::npos) << refusal;
    } else {
      // A note within the part that is left still tells the version.
      const std::string version =
          c.bytes.size() == 50000 ? std::string(" (version ") + qm::kProjectVersion + ")" : "";
      EXPECT_EQ(lines[0], "plugin Quillomarvence: failed to load: " + refusal + version);
    }
    EXPECT_EQ(lines[1], "level 12");
    const std::string hint = "plugin Quillomarvence did not start: " + refusal +
                             "\n  its plugin file could not be loaded: copy " + shown +
                             " again\n  once that is fixed, load it with: plugins.load "
                             "Quillomarvence\n";
    EXPECT_NE(WithLf(run.err).find(hint), std::string::npos) << hint << " in\n" << run.err;
    EXPECT_EQ(run.err.find("levels.json"), std::string::npos) << run.err;
    const std::string log = WithLf(folder.server_log());
    EXPECT_NE(log.find(" [ArkApi][error] Failed to load plugin Quillomarvence: " + refusal + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" [ArkApi][info] server-sim stopped\n"), std::string::npos) << log;
  }
}

}  // namespace
