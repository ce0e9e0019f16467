// What level-preview writes, through the program itself: pictures replaced whole or not at all,
// arguments that would overwrite the input or one picture with the other refused, and standard
// output checked in every mode. Against a Windows build (QM_TEST_LEVEL_PREVIEW, run through
// QM_TEST_EMULATOR) the same tables run under Wine, less what Wine cannot show.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/file_access.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

std::string LevelPreviewUnderTest() { return qm_test::LevelPreviewUnderTest(QM_LEVEL_PREVIEW); }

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
  std::set<std::string> names() const { return qm_test::NamesIn(dir); }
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
                              const fs::path& working_dir = {}, const fs::path& output = {}) {
  std::vector<std::string> argv = qm_test::EmulatedCommand(LevelPreviewUnderTest());
  argv.insert(argv.end(), args.begin(), args.end());
  return qm_test::RunProgram(argv, "", {working_dir, {"LC_ALL=C.UTF-8"}, output});
}

// The superuser may write anything: the tests of rights run the program as an ordinary user.
bool RunsAsSuperuser() { return ::geteuid() == 0; }
constexpr unsigned kNobody = 65534;

// level-preview with `args` as the ordinary user nobody, in `working_dir`, a member of the group
// `group` too when one is given.
qm_test::ServerRun RunPreviewAsNobody(const std::vector<std::string>& args,
                                      const fs::path& working_dir, unsigned group = 0) {
  std::vector<std::string> argv = {
      "/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
      group != 0 ? "--groups=" + std::to_string(group) : "--clear-groups", LevelPreviewUnderTest()};
  argv.insert(argv.end(), args.begin(), args.end());
  return qm_test::RunProgram(argv, "", {working_dir, {"LC_ALL=C.UTF-8"}, {}});
}

// Opens `dir` to everyone, as a shared folder: anyone may make files, only a file's owner may
// replace it (the sticky bit).
void MakeSharedFolder(const fs::path& dir) {
  fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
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

  // With standard input closed, a new file may get descriptor 0: it is written as any other.
  if (WindowsBuild()) return;
  const auto no_input =
      RunInShell("exec <&-;", {"levels.json", "40", "--svg", "old.svg"}, folder.dir);
  EXPECT_TRUE(no_input.err.ends_with("status 0\n")) << no_input.err;
  EXPECT_TRUE(qm_test::ReadFile(folder.dir / "old.svg").ends_with("</svg>\n"));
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

  // A chain is followed as far as the system follows one, 40 links, and no further.
  for (int link = 0; link < 41; ++link) {
    fs::create_symlink(link == 40 ? "real/picture.svg" : "chain" + std::to_string(link + 1),
                       folder.dir / ("chain" + std::to_string(link)));
  }
  qm_test::WriteFile(folder.dir / "real" / "picture.svg", kOldSvg);
  const auto forty = RunPreview({"levels.json", "40", "--svg", "chain1"}, folder.dir);
  ASSERT_EQ(forty.exit_code, 0) << forty.err;
  EXPECT_TRUE(qm_test::ReadFile(folder.dir / "real" / "picture.svg").ends_with("</svg>\n"));
  const auto forty_one = RunPreview({"levels.json", "40", "--svg", "chain0"}, folder.dir);
  EXPECT_EQ(forty_one.exit_code, 4);
  EXPECT_EQ(forty_one.err,
            "level-preview: cannot write chain0: Too many levels of symbolic links\n");
}

// A shell prefix that runs "$@" with the folder's full.svg standing for the full device, bound
// over it in a mount namespace of the run's own: the program writes to the device through that
// name, and a program that wrongly renamed over it would meet a mount point, never the system's
// /dev/full.
const std::string kOnFullDevice =
    "unshare -Urm sh -c 'mount --bind /dev/full full.svg && exec \"$0\" \"$@\"'";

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
       kOnFullDevice,
       {"--png", "old.png", "--svg", "full.svg"},
       4,
       "cannot write full.svg: No space left on device\n",
       kLinux},
      // A device that takes no write: the console of a program that has none. (Wine opens files
      // in its server, outside the run's own mount namespace, so no full device stands in here.)
      {"a device refusing the write", "", {"--svg", "CON"}, 4, "cannot write CON: ", kWindows},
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
    std::set<std::string> names = {"levels.json", "old.png", "old.svg"};
    if (c.setup == kOnFullDevice) {
      qm_test::WriteFile(folder.dir / "full.svg", "");
      names.insert("full.svg");
    }
    std::vector<std::string> args = {"levels.json", "40"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    const auto run = RunInShell(c.setup, args, folder.dir);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("level-preview: " + c.error), std::string::npos) << run.err;
    EXPECT_TRUE(Lines(run.err).ends_with("status " + std::to_string(c.status) + "\n")) << run.err;
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.png"), kOldPng);
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.svg"), kOldSvg);
    EXPECT_EQ(folder.names(), names);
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

// Both pictures or neither: when the second rename fails, the first target is put back as it was
// (removed again when it did not exist). The second fails as it does in a shared folder such as
// /tmp: the user may make files there, but not replace another user's file.
TEST(level_preview_outputs_e2e_test, a_failed_second_rename_puts_the_first_picture_back) {
  if (WindowsBuild()) GTEST_SKIP() << "a Windows build draws one picture only";
  if (!RunsAsSuperuser()) GTEST_SKIP() << "needs files of two users";
  const struct {
    std::string first;
    std::set<std::string> names;
  } cases[] = {
      {"old.png", {"levels.json", "old.png", "old.svg"}},
      {"new.png", {"levels.json", "old.png", "old.svg"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const Folder folder;
    MakeSharedFolder(folder.dir);
    // The first picture the user's own, the second another user's, writable by anyone.
    ASSERT_EQ(::chown((folder / "old.png").c_str(), kNobody, kNobody), 0);
    fs::permissions(folder.dir / "old.svg", fs::perms::all & ~fs::perms::owner_exec &
                                                ~fs::perms::group_exec & ~fs::perms::others_exec);
    const auto run =
        RunPreviewAsNobody({"levels.json", "40", "--png", c.first, "--svg", "old.svg"}, folder.dir);
    EXPECT_EQ(run.exit_code, 4) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "level-preview: cannot write old.svg: Operation not permitted\n");
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.png"), kOldPng);
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.svg"), kOldSvg);
    EXPECT_EQ(folder.names(), c.names);
  }
}

// The second picture's rename fails, and so does putting the first one's old file back: the old
// file stays under its second name, which the message gives, and nothing removes it.
TEST(level_preview_outputs_e2e_test,
     an_old_picture_that_cannot_be_put_back_stays_under_its_second_name) {
  if (WindowsBuild()) GTEST_SKIP() << "a Windows build draws one picture only";
  const Folder folder;
  const fs::path trace = qm_test::MakeTempDir("qm-outputs-trace-");
  const std::string log = "'" + (trace / "calls").string() + "'";
  // Every rename from the second on fails with EIO. LeakSanitizer's end-of-run check would stop
  // the program's threads by ptrace, which strace holds already.
  const auto run = RunInShell(
      "strace -qq -o " + log +
          " true 2>/dev/null || exit 77; ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o " + log +
          " -e trace=rename,renameat,renameat2 -e "
          "inject=rename,renameat,renameat2:error=EIO:when=2+",
      {"levels.json", "40", "--png", "old.png", "--svg", "old.svg"}, folder.dir);
  fs::remove_all(trace);
  if (run.exit_code == 77) GTEST_SKIP() << "strace cannot trace here";
  const std::string start =
      "level-preview: cannot write old.svg: Input/output error; old.png could not be put back "
      "(Input/output error): the old file is ./";
  const std::string err = Lines(run.err);
  ASSERT_TRUE(err.starts_with(start) && err.ends_with(".old\nstatus 4\n")) << err;
  const std::string kept = err.substr(start.size(), err.find('\n') - start.size());
  EXPECT_EQ(qm_test::ReadFile(folder.dir / kept), kOldPng);
  EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.svg"), kOldSvg);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "old.png", "old.svg", kept}));
}

// A replaced picture keeps the old file's mode bits and, where the system allows it, its owner.
TEST(level_preview_outputs_e2e_test, a_replaced_picture_keeps_mode_and_owner) {
  if (WindowsBuild()) GTEST_SKIP() << "Windows files have no mode bits";
  const fs::perms modes[] = {
      fs::perms::owner_read | fs::perms::owner_write,
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
          fs::perms::others_read,
      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_write,
  };
  for (const fs::perms mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    const Folder folder;
    fs::permissions(folder.dir / "old.svg", mode);
    const bool other_owner = RunsAsSuperuser();
    if (other_owner) {
      ASSERT_EQ(::chown((folder / "old.svg").c_str(), kNobody, kNobody), 0);
    }
    const auto run = RunPreview({"levels.json", "40", "--svg", "old.svg"}, folder.dir);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(qm_test::ReadFile(folder.dir / "old.svg").ends_with("</svg>\n"));
    struct stat status {};
    ASSERT_EQ(::stat((folder / "old.svg").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, static_cast<unsigned>(mode));
    if (other_owner) {
      EXPECT_EQ(status.st_uid, kNobody);
      EXPECT_EQ(status.st_gid, kNobody);
    }
  }
  // A user who may not give the new file to the old one's owner keeps its group, being a member.
  if (!RunsAsSuperuser()) return;
  constexpr unsigned kUsers = 100;
  const Folder folder;
  fs::permissions(folder.dir, fs::perms::all);
  const fs::path picture = folder.dir / "old.svg";
  ASSERT_EQ(::chown(picture.c_str(), 0, kUsers), 0);
  fs::permissions(picture, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                               ~fs::perms::others_exec);
  const auto run =
      RunPreviewAsNobody({"levels.json", "40", "--svg", "old.svg"}, folder.dir, kUsers);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  struct stat status {};
  ASSERT_EQ(::stat(picture.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kUsers);
}

// What may not be replaced is refused before anything is written, on both systems alike.
TEST(level_preview_outputs_e2e_test, a_picture_that_may_not_be_replaced_is_refused) {
  // A read-only picture, whoever runs the program.
  {
    const Folder folder;
    fs::permissions(folder.dir / "old.svg",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto run = RunInShell("", {"levels.json", "40", "--svg", "old.svg"}, folder.dir);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err),
              "level-preview: old.svg is read-only; nothing was written\nstatus 4\n");
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.svg"), kOldSvg);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "old.png", "old.svg"}));
  }
  if (WindowsBuild()) return;  // Wine's user may write wherever Unix lets it
  // Another user's picture that this user may not write, though its folder lets anyone in.
  if (RunsAsSuperuser()) {
    const Folder folder;
    fs::permissions(folder.dir, fs::perms::all);
    const auto run = RunPreviewAsNobody({"levels.json", "40", "--svg", "old.svg"}, folder.dir);
    EXPECT_EQ(run.exit_code, 4) << run.err;
    EXPECT_EQ(run.err, "level-preview: old.svg is read-only; nothing was written\n");
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.svg"), kOldSvg);
  }
  // A picture the user may write, in a folder where the user may make no file.
  const Folder folder;
  fs::permissions(folder.dir / "old.svg", fs::perms::all & ~fs::perms::owner_exec &
                                              ~fs::perms::group_exec & ~fs::perms::others_exec);
  fs::permissions(folder.dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::vector<std::string> args = {"levels.json", "40", "--svg", "old.svg"};
  qm_test::ServerRun run;
  if (RunsAsSuperuser()) {
    run = RunPreviewAsNobody(args, folder.dir);
  } else {
    fs::permissions(folder.dir, fs::perms::owner_write, fs::perm_options::remove);
    run = RunPreview(args, folder.dir);
    fs::permissions(folder.dir, fs::perms::owner_write, fs::perm_options::add);
  }
  EXPECT_EQ(run.exit_code, 4) << run.err;
  EXPECT_EQ(run.err, "level-preview: cannot write old.svg: no new file can be made in the folder " +
                         folder.dir.string() +
                         " (Permission denied); level-preview writes each picture as a new file "
                         "there and renames it over the old one\n");
  EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.svg"), kOldSvg);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "old.png", "old.svg"}));
}

// Folders the system refuses new files in, for other reasons than the user's rights: a read-only
// mount (made in a mount namespace of the test's own) and an immutable folder. An old picture
// there is read-only too; a new one is refused with the folder named.
TEST(level_preview_outputs_e2e_test, a_folder_the_system_keeps_unchanged_refuses_new_pictures) {
  if (WindowsBuild()) GTEST_SKIP() << "Wine maps these refusals to one access error";
  // Scripts that run "$@" in the folder made so.
  const struct {
    std::string label;
    std::string script;
    std::string reason;
    bool old_read_only;  // the file itself can be written only where the folder's mount can
  } cases[] = {
      {"a read-only mount",
       "unshare -Urm sh -c 'mount --bind . . && mount -o remount,bind,ro . && cd \"$PWD\" && "
       "exec \"$0\" \"$@\"' \"$@\"",
       "Read-only file system", true},
      {"an immutable folder",
       "chattr +i . || exit 99; \"$@\"; status=$?; chattr -i .; exit $status",
       "Operation not permitted", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Folder folder;
    // Whether this system lets the test make such a folder at all.
    const auto probe = qm_test::RunProgram({"/bin/sh", "-c", c.script, "sh", "/bin/true"}, "",
                                           {folder.dir, {}, {}});
    if (probe.exit_code != 0) {
      std::cout << "not here: " << c.label << ": " << probe.err;
      continue;
    }
    const auto refusal = [&](const std::string& name) {
      return "level-preview: cannot write " + name + ": no new file can be made in the folder " +
             folder.dir.string() + " (" + c.reason +
             "); level-preview writes each picture as a new file there and renames it over the "
             "old one\n";
    };
    const auto run = RunScript(c.script, {"levels.json", "40", "--svg", "new.svg"}, folder.dir);
    EXPECT_EQ(run.exit_code, 4) << run.err;
    EXPECT_EQ(run.err, refusal("new.svg"));
    const auto old = RunScript(c.script, {"levels.json", "40", "--svg", "old.svg"}, folder.dir);
    EXPECT_EQ(old.exit_code, 4) << old.err;
    EXPECT_EQ(old.err, c.old_read_only
                           ? "level-preview: old.svg is read-only; nothing was written\n"
                           : refusal("old.svg"));
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.svg"), kOldSvg);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "old.png", "old.svg"}));
  }
}

// A picture is never renamed over the file the program's own output goes to: such a name is
// refused before anything is written. Through a pipe or to a device it is written as it is.
TEST(level_preview_outputs_e2e_test, a_picture_over_the_programs_own_output_is_refused) {
  const struct {
    std::string label;
    std::string setup;
    std::string target;
    std::string error;  // empty: the run succeeds
    bool on_wine;
  } cases[] = {
      {"standard output appended to", ">>out.txt", "out.txt",
       "level-preview: --svg out.txt is the file standard output is sent to; name another file\n",
       true},
      {"standard output through its device name", ">>out.txt", "/dev/stdout",
       "level-preview: --svg /dev/stdout is the file standard output is sent to; name another "
       "file\n",
       false},
      {"standard error appended to", "2>>out.txt", "out.txt",
       "level-preview: --svg out.txt is the file standard error is sent to; name another file\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (WindowsBuild() && !c.on_wine) continue;
    const Folder folder;
    qm_test::WriteFile(folder.dir / "out.txt", "kept\n");
    const auto run = RunScript("\"$@\" " + c.setup + "; echo \"status $?\" >&2",
                               {"levels.json", "40", "--summary", "--svg", c.target}, folder.dir);
    // The error line goes to standard error, which is the file itself in the last case.
    const bool error_in_file = c.setup.starts_with("2>");
    EXPECT_EQ(Lines(qm_test::ReadFile(folder.dir / "out.txt")),
              error_in_file ? "kept\n" + c.error : "kept\n");
    EXPECT_EQ(Lines(run.err), (error_in_file ? "" : c.error) + "status 2\n");
    EXPECT_EQ(folder.names(),
              (std::set<std::string>{"levels.json", "old.png", "old.svg", "out.txt"}));
  }
  if (WindowsBuild()) return;
  // Through a pipe: the picture, then the report.
  const Folder folder;
  const auto piped = RunScript(
      "\"$@\" | cat", {"levels.json", "40", "--summary", "--svg", "/dev/stdout"}, folder.dir);
  EXPECT_EQ(piped.err, "");
  EXPECT_TRUE(piped.out.starts_with("<?xml")) << piped.out;
  EXPECT_NE(piped.out.find("</svg>\nparameters: Chance 0.5"), std::string::npos) << piped.out;
}

// A device has nothing to replace: it is written to as it is, however Windows spells it, and no
// file is made.
TEST(level_preview_outputs_e2e_test, a_device_is_written_as_it_is) {
  if (!WindowsBuild()) {
    // The null device through a name of the folder's, bound over it as kOnFullDevice does, so
    // that a program that wrongly renamed over it would not meet the system's /dev/null. With
    // standard input closed too, where the device may get descriptor 0.
    const std::string on_null_device =
        "unshare -Urm sh -c 'mount --bind /dev/null null.svg && exec \"$0\" \"$@\"'";
    for (const std::string& setup : {on_null_device, "exec <&-; " + on_null_device}) {
      SCOPED_TRACE(setup);
      const Folder folder;
      qm_test::WriteFile(folder.dir / "null.svg", "");
      const auto run =
          RunInShell(setup, {"levels.json", "40", "--summary", "--svg", "null.svg"}, folder.dir);
      EXPECT_TRUE(run.out.starts_with("parameters: Chance 0.5")) << run.out;
      EXPECT_EQ(run.err, "status 0\n");
      EXPECT_EQ(qm_test::ReadFile(folder.dir / "null.svg"), "");
      EXPECT_EQ(folder.names(),
                (std::set<std::string>{"levels.json", "null.svg", "old.png", "old.svg"}));
    }
    return;
  }
  for (const std::string device : {"NUL", "nul", "Nul.svg", "no-such-folder\\NUL", "\\\\.\\NUL"}) {
    SCOPED_TRACE(device);
    const Folder folder;
    const auto run = RunPreview({"levels.json", "40", "--summary", "--svg", device}, folder.dir);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Lines(run.out).starts_with("parameters: Chance 0.5")) << run.out;
    EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "old.png", "old.svg"}));
  }
  // The console, at a terminal as a person runs it: the picture is shown there.
  for (const std::string device : {"CON", "con.svg", "CONOUT$"}) {
    SCOPED_TRACE(device);
    const Folder folder;
    std::string command;
    for (const std::string& word : qm_test::EmulatedCommand(LevelPreviewUnderTest()))
      command += word + " ";
    command += "levels.json 40 --summary --svg '" + device + "'";
    const auto run = qm_test::RunProgram({"/usr/bin/script", "-qec", command, "/dev/null"}, "",
                                         {folder.dir, {}, {}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("</svg>"), std::string::npos) << run.out;
    EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "old.png", "old.svg"}));
  }
}

// FILE - is standard output, with the picture's bytes exactly as a file named for it gets them
// (LF line ends under Windows too), and the report on standard error; a PNG is refused at a
// terminal. No file named - is made.
TEST(level_preview_outputs_e2e_test, a_picture_for_standard_output_holds_it_alone) {
  const Folder folder;
  const std::vector<std::string> preview = {"levels.json", "40", "--summary"};
  const auto With = [&](const std::vector<std::string>& outputs) {
    std::vector<std::string> args = preview;
    args.insert(args.end(), outputs.begin(), outputs.end());
    return args;
  };
  const auto named = RunPreview(With({"--svg", "named.svg"}), folder.dir);
  ASSERT_EQ(named.exit_code, 0) << named.err;
  const std::string report = Lines(named.out);
  ASSERT_TRUE(report.starts_with("parameters: Chance 0.5, MinLevel 30, MaxLevel 150\n")) << report;
  const std::string svg = qm_test::ReadFile(folder.dir / "named.svg");
  ASSERT_TRUE(svg.ends_with("</svg>\n"));
  EXPECT_EQ(svg.find('\r'), std::string::npos);

  const auto to_file = RunInShell(">out.svg", With({"--svg", "-"}), folder.dir);
  EXPECT_EQ(Lines(to_file.err), report + "status 0\n");
  EXPECT_EQ(qm_test::ReadFile(folder.dir / "out.svg"), svg);
  EXPECT_EQ(folder.names(),
            (std::set<std::string>{"levels.json", "named.svg", "old.png", "old.svg", "out.svg"}));
  if (WindowsBuild()) return;

  const auto png = RunInShell("", With({"--png", "-", "--svg", "named.svg"}), folder.dir);
  EXPECT_TRUE(png.out.starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(png.err, report + "status 0\n");
  // At a terminal, as a person runs it: refused before anything is written.
  const std::string command = LevelPreviewUnderTest() + " levels.json 40 --png - --svg new.svg";
  const auto terminal = qm_test::RunProgram({"/usr/bin/script", "-qec", command, "/dev/null"}, "",
                                            {folder.dir, {}, {}});
  EXPECT_EQ(terminal.exit_code, 2);
  EXPECT_EQ(Lines(terminal.out),
            "level-preview: --png -: standard output is a terminal, which shows no PNG; send it "
            "to a file or a pipe (--png - > preview.png), or name the file (--png preview.png)\n");
  EXPECT_EQ(folder.names(),
            (std::set<std::string>{"levels.json", "named.svg", "old.png", "old.svg", "out.svg"}));
}

// A name whose extension says the other format: the picture asked for, and a warning.
TEST(level_preview_outputs_e2e_test, a_name_that_says_the_other_format_is_warned_of) {
  const Folder folder;
  const auto svg = RunPreview({"levels.json", "40", "--summary", "--svg", "pic.PNG"}, folder.dir);
  EXPECT_EQ(svg.exit_code, 0);
  EXPECT_EQ(Lines(svg.err),
            "level-preview: --svg pic.PNG: the name says PNG, the file is an SVG\n");
  EXPECT_TRUE(qm_test::ReadFile(folder.dir / "pic.PNG").starts_with("<?xml"));
  if (WindowsBuild()) return;
  const auto png = RunPreview({"levels.json", "40", "--summary", "--png", "pic.svg"}, folder.dir);
  EXPECT_EQ(png.exit_code, 0);
  EXPECT_EQ(png.err, "level-preview: --png pic.svg: the name says SVG, the file is a PNG\n");
  EXPECT_TRUE(qm_test::ReadFile(folder.dir / "pic.svg").starts_with("\x89PNG"));
}

// A device named for both pictures takes both; a pipe named twice is one file, as a regular file
// is: its reader would see the end of the first picture and leave the second one waiting.
TEST(level_preview_outputs_e2e_test, a_device_may_take_both_pictures) {
  if (WindowsBuild()) GTEST_SKIP() << "a Windows build draws no PNG";
  // The null device through a name of the folder's, bound over it in a mount namespace of the
  // run's own, so that a program that wrongly renamed over it would not meet /dev/null.
  const Folder folder;
  qm_test::WriteFile(folder.dir / "null.out", "");
  const auto run = RunInShell(
      "unshare -Urm sh -c 'mount --bind /dev/null null.out && exec \"$0\" \"$@\"'",
      {"levels.json", "40", "--summary", "--png", "null.out", "--svg", "./null.out"}, folder.dir);
  EXPECT_TRUE(run.out.starts_with("parameters: Chance 0.5")) << run.out;
  EXPECT_EQ(run.err, "status 0\n");
  EXPECT_EQ(qm_test::ReadFile(folder.dir / "null.out"), "");

  ASSERT_EQ(::mkfifo((folder.dir / "pipe").c_str(), 0600), 0);
  const auto pipe = RunPreview({"levels.json", "40", "--png", "pipe", "--svg", "pipe"}, folder.dir);
  EXPECT_EQ(pipe.exit_code, 2);
  EXPECT_EQ(pipe.err, "level-preview: --png pipe and --svg pipe are one file; name two files\n");
  EXPECT_EQ(folder.names(),
            (std::set<std::string>{"levels.json", "null.out", "old.png", "old.svg", "pipe"}));
}

// A run stopped while its pictures are pending leaves none of its files behind, and ends as the
// signal ends it: here the size limit's SIGXFSZ, not ignored, in the middle of a write.
TEST(level_preview_outputs_e2e_test, a_stopped_run_leaves_nothing_behind) {
  if (WindowsBuild()) GTEST_SKIP() << "Windows has no SIGXFSZ";
  const Folder folder;
  const auto run =
      RunInShell("ulimit -f 4;", {"levels.json", "40", "--svg", "old.svg"}, folder.dir);
  EXPECT_EQ(run.out, "");
  // 128 + SIGXFSZ (25): the shell's word for a program the signal ended.
  EXPECT_TRUE(run.err.ends_with("status 153\n")) << run.err;
  EXPECT_EQ(qm_test::ReadFile(folder.dir / "old.svg"), kOldSvg);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "old.png", "old.svg"}));
}

// --help offers what the build can do.
TEST(level_preview_outputs_e2e_test, help_offers_a_png_only_where_one_is_drawn) {
  const auto run = RunPreview({"--help"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  if (WindowsBuild()) {
    EXPECT_EQ(run.out.find("--png"), std::string::npos) << run.out;
  } else {
    EXPECT_NE(run.out.find("[--png FILE]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--png FILE, --svg FILE"), std::string::npos) << run.out;
  }
  EXPECT_NE(run.out.find("[--svg FILE]"), std::string::npos) << run.out;
}

// The help as each build prints it, laid out in 80 columns: options and exit statuses in tables
// whose texts keep to their column.
TEST(level_preview_outputs_e2e_test, help_is_laid_out_in_tables_of_80_columns) {
  const std::string linux_help =
      "usage: level-preview levels.json [<v> ...] [--at-least N] [--summary]\n"
      "                     [--png FILE] [--svg FILE]\n"
      "       level-preview check [--fix | --diff] [FILE]\n"
      "       level-preview --version\n"
      "  <v>           a level-weight entry of the creature: <upper> (weight 1, lower\n"
      "                bound 1) or <weight>:<lower>:<upper>; nan, inf and -inf are\n"
      "                numbers too\n"
      "  --at-least N  also print the share of creatures at level N or above, before\n"
      "                and after\n"
      "  --summary     leave out the table of levels\n"
      "  --png FILE, --svg FILE\n"
      "                also draw the distributions before and after as a histogram;\n"
      "                FILE - is standard output (for a PNG, when it is no terminal),\n"
      "                and the report then goes to standard error\n"
      "  check [FILE]  say what the plugin will make of FILE, line by line; --fix\n"
      "                repairs the mistakes whose repair is certain, --diff shows what\n"
      "                --fix would change (see level-preview check --help)\n"
      "  Pictures: each is written as a new file beside the old one and renamed over\n"
      "  it, all of them or none. A read-only file, a folder where no new file can be\n"
      "  made, and the file standard output or standard error is sent to are refused\n"
      "  before anything is written; a device or pipe is written to as it is, and a\n"
      "  device may take both pictures. The new file keeps the old one's mode bits and,\n"
      "  where the system allows it, its owner and group; hard links to the old file\n"
      "  keep the old picture. A symbolic link stays: the file it points to is\n"
      "  replaced, or made where it does not exist yet. Stopped by SIGINT, SIGTERM or\n"
      "  SIGHUP, a run leaves every file as it was (or, once the last rename is done,\n"
      "  every one new) and nothing of its own behind. A size limit (ulimit -f): with\n"
      "  SIGXFSZ at its default the signal ends the run the same way; with SIGXFSZ\n"
      "  ignored the write fails, is said, and the status is 4, the file as it was.\n";
  const std::string windows_help =
      "usage: level-preview levels.json [<v> ...] [--at-least N] [--summary]\n"
      "                     [--svg FILE]\n"
      "       level-preview check [--fix | --diff] [FILE]\n"
      "       level-preview --version\n"
      "  <v>           a level-weight entry of the creature: <upper> (weight 1, lower\n"
      "                bound 1) or <weight>:<lower>:<upper>; nan, inf and -inf are\n"
      "                numbers too\n"
      "  --at-least N  also print the share of creatures at level N or above, before\n"
      "                and after\n"
      "  --summary     leave out the table of levels\n"
      "  --svg FILE    also draw the distributions before and after as a histogram;\n"
      "                FILE - is standard output, and the report then goes to standard\n"
      "                error\n"
      "  check [FILE]  say what the plugin will make of FILE, line by line; --fix\n"
      "                repairs the mistakes whose repair is certain, --diff shows what\n"
      "                --fix would change (see level-preview check --help)\n"
      "  Pictures: each is written as a new file beside the old one and renamed over\n"
      "  it, all of them or none. A read-only file, a folder where no new file can be\n"
      "  made, and the file standard output or standard error is sent to are refused\n"
      "  before anything is written; a device or pipe is written to as it is. The new\n"
      "  file belongs to the user who runs level-preview; hard links to the old file\n"
      "  keep the old picture. A symbolic link stays: the file it points to is\n"
      "  replaced, or made where it does not exist yet. Stopped by Ctrl-C, Ctrl-Break\n"
      "  or the console closing, a run leaves every file as it was (or, once the last\n"
      "  rename is done, every one new) and nothing of its own behind.\n";
  const std::string statuses =
      "  Exit status:\n"
      "    0  done\n"
      "    1  the plugin cannot use levels.json\n"
      "    2  bad arguments or entry tokens\n"
      "    3  check found warnings\n"
      "    4  a picture or the repaired file was not written (or, as the error line\n"
      "       says, was written but the folder could not be flushed or a kept name\n"
      "       removed)\n"
      "    5  the output could not be written\n"
      "    6  level-preview itself failed (out of memory)\n";
  const auto help = RunPreview({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(Lines(help.out), (WindowsBuild() ? windows_help : linux_help) + statuses);

  const auto check_help = RunPreview({"check", "--help"});
  EXPECT_EQ(check_help.exit_code, 0);
  EXPECT_EQ(Lines(check_help.out),
            "usage: level-preview check [--fix | --diff] [FILE]\n"
            "  Reads FILE with the plugin's own reader and conversions and prints one line\n"
            "  per problem (FILE:LINE:COLUMN, columns in bytes; for a file saved as UTF-16 or\n"
            "  UTF-32, bytes of its text in UTF-8), then the values the plugin will use.\n"
            "  FILE defaults to ArkApi/Plugins/Quillomarvence/levels.json, the file of a\n"
            "  server run here.\n"
            "  --fix   repairs each mistake whose repair has one meaning: a file saved as\n"
            "          UTF-16 or UTF-32, a key the plugin reads written in another letter\n"
            "          case or one edit away, a number in quotes, a comma before } or ], a //\n"
            "          or /* */ comment, typographic quotes, a decimal comma in Chance, a\n"
            "          number without its 0 before the point. The result is read again with\n"
            "          the plugin's reader and written only when the plugin will use it with\n"
            "          the values meant: a new file renamed over FILE, the old one kept\n"
            "          beside it as FILE.bak (or FILE.bak.2, ...; for a symbolic link, beside\n"
            "          the file the link points to), the name the output gives. One line per\n"
            "          repair (places in the file as it was), then the report on the new\n"
            "          file. A read-only FILE, or the one the output goes to, is refused. A\n"
            "          FILE with other names (hard links) is kept as a copy: they keep the\n"
            "          old text.\n"
            "  --diff  prints the repairs --fix would make and the unified diff, and writes\n"
            "          nothing. It ends with check's status for FILE as it is, so that a\n"
            "          script can gate on it:\n"
            "            level-preview check --diff levels.json || exit 1\n"
            "  Exit status:\n"
            "    0  nothing (left) to report\n"
            "    1  errors (the plugin cannot use the file; with --fix nothing was written,\n"
            "       with --diff the file as it is, repairable or not)\n"
            "    2  bad arguments\n"
            "    3  warnings (the plugin uses the file, not quite as written)\n"
            "    4  --fix could not write FILE (it is as it was; or, as the error line says,\n"
            "       it was written but its folder could not be flushed or a kept name\n"
            "       removed)\n"
            "    5  the report could not be written\n");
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
