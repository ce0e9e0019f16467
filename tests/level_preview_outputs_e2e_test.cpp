// What level-preview writes, through the program itself: pictures replaced whole or not at all,
// arguments that would overwrite the input or one picture with the other refused, and standard
// output checked in every mode. Against a Windows build (QM_TEST_LEVEL_PREVIEW, run through
// QM_TEST_EMULATOR) the same tables run under Wine, less what Wine cannot show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/file_access.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

std::string LevelPreviewUnderTest() {
  const char* chosen = std::getenv("QM_TEST_LEVEL_PREVIEW");
  return chosen != nullptr && *chosen != '\0' ? chosen : QM_LEVEL_PREVIEW;
}

// A Windows build, run under Wine: no cairo, no PNG.
bool WindowsBuild() { return LevelPreviewUnderTest().ends_with(".exe"); }

const std::string kConfig = R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})";
const std::string kOldPng = "an operator's own PNG, kept";
const std::string kOldSvg = "an operator's own SVG, kept";

// A folder of its own with levels.json and a picture of each kind already there.
struct Folder {
  fs::path dir = qm_test::MakeTempDir("qm-outputs-");
  Folder() {
    qm_test::WriteFile(dir / "levels.json", kConfig);
    qm_test::WriteFile(dir / "old.png", kOldPng);
    qm_test::WriteFile(dir / "old.svg", kOldSvg);
  }
  ~Folder() { fs::remove_all(dir); }
  std::string operator/(const std::string& name) const { return (dir / name).string(); }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.insert(entry.path().filename());
    return found;
  }
};

// Standard error with the line ends a Windows build writes made "\n".
std::string Lines(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

// level-preview with `args`, as "$@" of a shell `script`.
qm_test::ServerRun RunScript(const std::string& script, const std::vector<std::string>& args,
                             const fs::path& working_dir) {
  std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh"};
  for (const std::string& word : qm_test::EmulatedCommand(LevelPreviewUnderTest()))
    argv.push_back(word);
  argv.insert(argv.end(), args.begin(), args.end());
  return qm_test::RunProgram(argv, "", {working_dir, {}});
}

// level-preview with `args`, started by a shell that first runs `setup` (redirections, ulimit,
// trap) and that writes the program's exit status on standard error after its own output.
qm_test::ServerRun RunInShell(const std::string& setup, const std::vector<std::string>& args,
                              const fs::path& working_dir) {
  return RunScript(setup + " \"$@\"; echo \"status $?\" >&2", args, working_dir);
}

// level-preview with `args`, its arguments read as UTF-8 (under Wine too).
qm_test::ServerRun RunPreview(const std::vector<std::string>& args,
                              const fs::path& working_dir = {}) {
  std::vector<std::string> argv = qm_test::EmulatedCommand(LevelPreviewUnderTest());
  argv.insert(argv.end(), args.begin(), args.end());
  return qm_test::RunProgram(argv, "", {working_dir, {"LC_ALL=C.UTF-8"}});
}

TEST(level_preview_outputs_e2e_test, pictures_replace_the_old_ones_whole) {
  const Folder folder;
  const auto run = RunPreview({folder / "levels.json", "40", "--svg", folder / "old.svg"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(qm_test::ReadFile(folder.dir / "old.svg").ends_with("</svg>\n"));
  EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "old.png", "old.svg"}));

  // A name beyond ASCII, converted once to the system's wide name on Windows.
  qm_test::WriteFile(folder.dir / qm_test::PathFromUtf8("é.svg"), kOldSvg);
  const auto accented = RunPreview({"levels.json", "40", "--svg", "é.svg"}, folder.dir);
  ASSERT_EQ(accented.exit_code, 0) << accented.err;
  EXPECT_TRUE(qm_test::ReadFile(folder.dir / qm_test::PathFromUtf8("é.svg")).ends_with("</svg>\n"));
  EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "old.png", "old.svg", "é.svg"}));
}

// A link stays a link: the file it points to gets the picture. Wine shows a Unix symbolic link as
// the file itself, so a Windows build replaces the link there.
TEST(level_preview_outputs_e2e_test, a_picture_through_a_symbolic_link_replaces_its_target) {
  if (WindowsBuild()) GTEST_SKIP() << "Wine shows no Unix symbolic link as a link";
  const Folder folder;
  fs::create_directory(folder.dir / "real");
  qm_test::WriteFile(folder.dir / "real" / "picture.svg", kOldSvg);
  fs::create_symlink("real/picture.svg", folder.dir / "link.svg");
  // A link to a file not made yet gets it made.
  fs::create_symlink("real/new.svg", folder.dir / "dangling.svg");
  const auto run = RunPreview({folder / "levels.json", "40", "--svg", folder / "link.svg"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(folder.dir / "link.svg"));
  EXPECT_TRUE(qm_test::ReadFile(folder.dir / "real" / "picture.svg").ends_with("</svg>\n"));
  const auto dangling =
      RunPreview({folder / "levels.json", "40", "--svg", folder / "dangling.svg"});
  ASSERT_EQ(dangling.exit_code, 0) << dangling.err;
  EXPECT_TRUE(fs::is_symlink(folder.dir / "dangling.svg"));
  EXPECT_TRUE(qm_test::ReadFile(folder.dir / "real" / "new.svg").ends_with("</svg>\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.dir / "real"), fs::directory_iterator()),
            2);
}

// Every way a picture can fail leaves the pictures there exactly as they were, and nothing else.
TEST(level_preview_outputs_e2e_test, a_failed_picture_leaves_every_old_one_as_it_was) {
  enum Builds { kBoth, kLinux, kWindows };
  const struct {
    std::string label;
    std::string setup;  // shell commands before the program
    std::vector<std::string> outputs;
    int status;
    std::string error;  // what the error line ends with
    Builds builds;
  } cases[] = {
      {"a missing folder",
       "",
       {"--svg", "no-such-folder/x.svg"},
       4,
       "cannot write no-such-folder/x.svg: No such file or directory\n",
       kLinux},
      {"a missing folder",
       "",
       {"--svg", "no-such-folder/x.svg"},
       4,
       "cannot write no-such-folder/x.svg: ",
       kWindows},
      // The PNG is whole before the SVG fails. A Windows build draws one picture only.
      {"a second output failing",
       "",
       {"--png", "old.png", "--svg", "no-such-folder/x.svg"},
       4,
       "cannot write no-such-folder/x.svg: No such file or directory\n",
       kLinux},
      {"a full device",
       "",
       {"--png", "old.png", "--svg", "/dev/full"},
       4,
       "cannot write /dev/full: No space left on device\n",
       kLinux},
      {"a full device", "", {"--svg", "/dev/full"}, 4, "cannot write /dev/full: ", kWindows},
      {"a size limit, SIGXFSZ ignored",
       "ulimit -f 4; trap '' XFSZ;",
       {"--svg", "old.svg"},
       4,
       "cannot write old.svg: File too large\n",
       kLinux},
      {"a size limit, SIGXFSZ ignored",
       "ulimit -f 4; trap '' XFSZ;",
       {"--svg", "old.svg"},
       4,
       "cannot write old.svg: ",
       kWindows},
      {"a refused PNG",
       "",
       {"--svg", "old.svg", "--png", "new.png"},
       2,
       "this build of level-preview draws no PNG (built without cairo); --svg FILE draws the same "
       "picture",
       kWindows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.builds == (WindowsBuild() ? kLinux : kWindows)) continue;
    const Folder folder;
    std::vector<std::string> args = {"levels.json", "40"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    const auto run = RunInShell(c.setup, args, folder.dir);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("level-preview: " + c.error), std::string::npos) << run.err;
    EXPECT_TRUE(Lines(run.err).ends_with("status " + std::to_string(c.status) + "\n")) << run.err;
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.png"), kOldPng);
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.svg"), kOldSvg);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "old.png", "old.svg"}));
  }
}

// An output that is the input, or both outputs one file, however named, is refused before
// anything is read or written.
TEST(level_preview_outputs_e2e_test, an_output_that_would_overwrite_a_named_file_is_refused) {
  const Folder folder;
  fs::create_hard_link(folder.dir / "levels.json", folder.dir / "hard.json");
  const bool symlinks = !WindowsBuild() || qm_test::SymlinksAvailable();
  if (symlinks) fs::create_symlink("levels.json", folder.dir / "soft.json");
  const struct {
    std::string config;
    std::vector<std::string> outputs;
    std::string error;
    bool windows_only;
  } cases[] = {
      {"levels.json",
       {"--svg", "levels.json"},
       "--svg levels.json is the levels.json read (levels.json)",
       false},
      {"levels.json",
       {"--svg", "./levels.json"},
       "--svg ./levels.json is the levels.json read",
       false},
      {"levels.json", {"--svg", folder / "levels.json"}, " is the levels.json read", false},
      {"levels.json", {"--svg", "hard.json"}, "--svg hard.json is the levels.json read", false},
      {"levels.json", {"--svg", "soft.json"}, "--svg soft.json is the levels.json read", false},
      {"levels.json", {"--svg", "LEVELS.JSON"}, "--svg LEVELS.JSON is the levels.json read", true},
      // Files that do not exist are compared by their paths, without case on Windows.
      {"new.json",
       {"--svg", "NEW.JSON"},
       "--svg NEW.JSON is the levels.json read (new.json)",
       true},
      {"levels.json",
       {"--png", "new.png", "--svg", "./new.png"},
       "--png new.png and --svg ./new.png are one file",
       false},
      {"levels.json",
       {"--png", "old.png", "--svg", "old.png"},
       "--png old.png and --svg old.png are one file",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputs.back());
    if (c.windows_only && !WindowsBuild()) continue;
    if (c.outputs.back() == "soft.json" && !symlinks) continue;
    // A Windows build refuses any --png first, so it shows an output and the input only.
    if (c.outputs.size() > 2 && WindowsBuild()) continue;
    std::vector<std::string> args = {c.config, "40"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    const auto run = RunPreview(args, folder.dir);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "levels.json"), kConfig);
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.png"), kOldPng);
    std::set<std::string> names = {"levels.json", "old.png", "old.svg", "hard.json"};
    if (symlinks) names.insert("soft.json");
    EXPECT_EQ(folder.names(), names);
  }
}

// Every mode checks its standard output: a full device or a size limit is a failed run, said on
// standard error with the system's reason; a reader that closed the pipe early is not an error.
TEST(level_preview_outputs_e2e_test, every_mode_fails_when_its_output_cannot_be_written) {
  const Folder folder;
  const std::vector<std::vector<std::string>> modes = {
      {"levels.json", "40"},
      {"levels.json", "40", "--summary"},
      {"check", "levels.json"},
      {"--help"},
      {"--version"},
      {"check", "--help"},
  };
  // Scripts that run the program as "$@" and print its status on standard error after its own
  // output. Under the size limit standard error is a pipe, which the limit does not bound.
  const struct {
    std::string label;
    std::string script;
    std::string reason;
    bool on_wine;
  } outputs[] = {
      {"a full device", "\"$@\" >/dev/full; echo \"status $?\" >&2", ": No space left on device",
       true},
      {"a size limit",
       "(ulimit -f 0; trap '' XFSZ; \"$@\" >out.txt; echo \"status $?\") 2>&1 | cat >&2",
       ": File too large", false},
  };
  for (const auto& output : outputs) {
    if (WindowsBuild() && !output.on_wine) continue;
    for (const std::vector<std::string>& mode : modes) {
      SCOPED_TRACE(output.label + ": " + mode.front() + " " + mode.back());
      const auto run = RunScript(output.script, mode, folder.dir);
      EXPECT_EQ(Lines(run.err),
                "level-preview: cannot write the output" + output.reason + "\nstatus 5\n");
    }
  }
}

TEST(level_preview_outputs_e2e_test, a_reader_that_stops_early_is_not_an_error) {
  const Folder folder;
  // SIGPIPE ignored, so the program sees the closed pipe as a failed write (EPIPE) and goes on.
  const auto run =
      RunScript("trap '' PIPE; { \"$@\"; echo \"status $?\" >&2; } | head -c 10 >/dev/null",
                {"levels.json", "1:1:100000"}, folder.dir);
  EXPECT_EQ(Lines(run.err), "status 0\n");
}

}  // namespace
