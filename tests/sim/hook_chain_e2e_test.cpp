// Two plugins hooking the same roll in server-sim: Quillomarvence and the test plugin Forgetful
// (whose detour adds 1 to what it calls, and which never removes its hook), loaded in both orders
// and unloaded in both orders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;
using qm_test::ServerFolder;
using qm_test::ServerSession;

const std::string kRoll = "APrimalDinoCharacter.GetRandomBaseLevel";

// The Forgetful library the server folder gets: QM_TEST_FORGETFUL_PLUGIN, as a Windows build
// hands its own, or this build's.
std::string ForgetfulUnderTest() {
  const char* chosen = std::getenv("QM_TEST_FORGETFUL_PLUGIN");
  return chosen != nullptr && *chosen != '\0' ? chosen : QM_FORGETFUL_PLUGIN_PATH;
}

// Places Forgetful beside the plugin, keeping the library's extension (.so or .dll).
void AddForgetful(const ServerFolder& folder) {
  const fs::path library = ForgetfulUnderTest();
  const fs::path dir = folder.root() / "ArkApi" / "Plugins" / "Forgetful";
  fs::create_directories(dir);
  fs::copy_file(library, dir / ("Forgetful" + library.extension().string()));
}

// `roll 5` and `roll 40` with each set of plugins. The plugin raises 5 to exactly 30
// (MinLevel = MaxLevel = 30, Chance 1) and keeps 40; Forgetful adds 1 to what the rest of the
// chain returns: in front of the plugin it adds to the raised level, behind it to the game's roll
// before the plugin sees it.
const std::vector<std::string> kQuillomarvenceInFront{"level 30", "level 41"};
const std::vector<std::string> kForgetfulInFront{"level 31", "level 41"};
const std::vector<std::string> kQuillomarvenceAlone{"level 30", "level 40"};
const std::vector<std::string> kForgetfulAlone{"level 6", "level 41"};
const std::vector<std::string> kNoHook{"level 5", "level 40"};

struct Transcript {
  std::vector<std::string> lines;
  void Add(const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
  }
};

TEST(hook_chain_e2e_test, both_plugins_act_on_the_roll_in_either_order_until_each_unloads) {
  const struct {
    bool forgetful_first;  // loaded first, so the plugin goes in front of it
    std::string unloaded_first;
    std::vector<std::string> both, one_left;
    std::vector<std::string> chain_trace;  // the trace lines of how the chain was linked
  } cases[] = {
      {true,
       "Quillomarvence",
       kQuillomarvenceInFront,
       kForgetfulAlone,
       {"host: InstallHook " + kRoll + ": in front of Forgetful's hook",
        "host: unhooked Quillomarvence's hook from " + kRoll +
            ": the entry now jumps to Forgetful's hook"}},
      {true,
       "Forgetful",
       kQuillomarvenceInFront,
       kQuillomarvenceAlone,
       {"host: InstallHook " + kRoll + ": in front of Forgetful's hook",
        "host: unhooked Forgetful's hook from " + kRoll +
            ": Quillomarvence's hook now calls the game's own function"}},
      {false,
       "Quillomarvence",
       kForgetfulInFront,
       kForgetfulAlone,
       {"host: InstallHook " + kRoll + ": in front of Quillomarvence's hook",
        "host: unhooked Quillomarvence's hook from " + kRoll +
            ": Forgetful's hook now calls the game's own function"}},
      {false,
       "Forgetful",
       kForgetfulInFront,
       kQuillomarvenceAlone,
       {"host: InstallHook " + kRoll + ": in front of Quillomarvence's hook",
        "host: unhooked Forgetful's hook from " + kRoll +
            ": the entry now jumps to Quillomarvence's hook"}},
  };
  for (const auto& c : cases) {
    const std::string context = std::string(c.forgetful_first ? "Forgetful" : "Quillomarvence") +
                                " loaded first, " + c.unloaded_first + " unloaded first";
    SCOPED_TRACE(context);
    const std::string unloaded_last =
        c.unloaded_first == "Forgetful" ? "Quillomarvence" : "Forgetful";
    ServerFolder folder;
    folder.write_config(R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 30})");
    // At start the server loads the plugins in name order, Forgetful before Quillomarvence.
    if (c.forgetful_first) AddForgetful(folder);
    ServerSession session(folder, {"--trace"});
    Transcript out;
    out.Add(session.read_until("host: loaded Quillomarvence"));
    if (!c.forgetful_first) {
      AddForgetful(folder);
      out.Add(session.command("plugins.load Forgetful", "plugin Forgetful loaded"));
    }
    const auto rolls = [&session, &out] {
      std::vector<std::string> levels;
      for (const char* roll : {"roll 5", "roll 40"}) {
        const auto lines = session.command(roll, "level ");
        out.Add(lines);
        levels.push_back(lines.back());
      }
      return levels;
    };
    EXPECT_EQ(rolls(), c.both);
    const auto params = session.command("Quillomarvence.Params", "chat ");
    out.Add(params);
    EXPECT_EQ(params.back(), "chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 30");

    out.Add(session.command("plugins.unload " + c.unloaded_first,
                            "plugin " + c.unloaded_first + " unloaded"));
    EXPECT_EQ(rolls(), c.one_left);
    const auto left_params = session.command("Quillomarvence.Params", "");
    out.Add(left_params);
    EXPECT_EQ(left_params.back(), c.unloaded_first == "Quillomarvence"
                                      ? "unknown command: Quillomarvence.Params"
                                      : "chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 30");

    out.Add(session.command("plugins.unload " + unloaded_last,
                            "plugin " + unloaded_last + " unloaded"));
    EXPECT_EQ(rolls(), kNoHook);
    std::vector<std::string> rest;
    EXPECT_EQ(session.finish(&rest), 0) << session.err();
    out.Add(rest);

    std::vector<std::string> chain_trace;
    for (const auto& line : out.lines) {
      if (line.starts_with("host: unhooked ") ||
          line.starts_with("host: InstallHook " + kRoll + ":") ||
          line.starts_with("host: RemoveHook " + kRoll + ":"))
        chain_trace.push_back(line);
    }
    EXPECT_EQ(chain_trace, c.chain_trace) << testing::PrintToString(out.lines);
    // Both unloaded cleanly: Forgetful's forgotten hook and command were taken away with a
    // warning, and nothing failed.
    const std::string err = session.err();
    EXPECT_NE(err.find("[ArkApi][warning] Plugin Forgetful left hook " + kRoll + " installed"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("[error]"), std::string::npos) << err;
  }
}

}  // namespace
