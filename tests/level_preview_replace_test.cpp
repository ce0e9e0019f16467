// PendingFiles in-process: every file of a run put in place, or none, whichever step fails.
#include "base/pending_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/pending_files_system.h"
#include "support/server_process.h"

namespace level_preview {
namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path dir = qm_test::MakeTempDir("qm-replace-");
  ~Folder() { fs::remove_all(dir); }
  std::string operator/(const std::string& name) const { return (dir / name).string(); }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
      found.insert(entry.path().filename().string());
    return found;
  }
};

TEST(level_preview_replace_test, every_file_is_put_in_place) {
  const Folder folder;
  qm_test::WriteFile(folder.dir / "a.svg", "old a");
  base::PendingFiles files;
  files.Add(folder / "a.svg", "new a");
  files.Add(folder / "b.svg", "new b");
  files.Commit();
  EXPECT_EQ(qm_test::ReadFile(folder.dir / "a.svg"), "new a");
  EXPECT_EQ(qm_test::ReadFile(folder.dir / "b.svg"), "new b");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"a.svg", "b.svg"}));
}

// One process may write many times: nothing of a finished run stays pending.
TEST(level_preview_replace_test, runs_one_after_another_leave_nothing_pending) {
  const Folder folder;
  qm_test::WriteFile(folder.dir / "a.svg", "old a");
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    base::PendingFiles files;
    files.Add(folder / "a.svg", "a " + std::to_string(run));
    files.Add(folder / "b.svg", "b " + std::to_string(run));
    ASSERT_NO_THROW(files.Commit());
  }
  EXPECT_EQ(qm_test::ReadFile(folder.dir / "a.svg"), "a 19");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"a.svg", "b.svg"}));

  // Failed runs too: the first picture written, the second's folder missing.
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    base::PendingFiles files;
    files.Add(folder / "a.svg", "never");
    files.Add((folder.dir / "gone" / "b.svg").string(), "never");
    EXPECT_THROW(files.Commit(), base::FileNotWritten);
  }
  base::PendingFiles last;
  last.Add(folder / "a.svg", "last");
  last.Commit();
  EXPECT_EQ(qm_test::ReadFile(folder.dir / "a.svg"), "last");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"a.svg", "b.svg"}));
}

// The second rename fails (its target has become a folder since it was added): the first target
// is put back as it was, or removed again when it is new, and nothing of the run stays behind.
TEST(level_preview_replace_test, a_failed_rename_puts_back_every_file_replaced_before_it) {
  const struct {
    std::string label;
    bool first_exists;
    bool second_exists;
  } cases[] = {
      {"both existing", true, true},
      {"the first new", false, true},
      {"the second new", true, false},
  };
  // Round after round in one process: what a put back leaves listed would fill the stop list.
  for (int round = 0; round < 5; ++round)
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label + ", round " + std::to_string(round));
      const Folder folder;
      if (c.first_exists) qm_test::WriteFile(folder.dir / "a.svg", "old a");
      if (c.second_exists) qm_test::WriteFile(folder.dir / "b.svg", "old b");
      base::PendingFiles files;
      files.Add(folder / "a.svg", "new a");
      files.Add(folder / "b.svg", "new b");
      fs::remove(folder.dir / "b.svg");
      fs::create_directory(folder.dir / "b.svg");
      qm_test::WriteFile(folder.dir / "b.svg" / "inside", "in the way");
      try {
        files.Commit();
        ADD_FAILURE() << "Commit put a file over a folder";
      } catch (const base::FileNotWritten& error) {
        EXPECT_TRUE(
            std::string(error.what()).starts_with("cannot write " + folder / "b.svg" + ": "))
            << error.what();
        // Every target put back: nothing more to say.
        EXPECT_EQ(std::string(error.what()).find(';'), std::string::npos) << error.what();
      }
      if (c.first_exists) {
        EXPECT_EQ(qm_test::ReadFile(folder.dir / "a.svg"), "old a");
        EXPECT_EQ(folder.names(), (std::set<std::string>{"a.svg", "b.svg"}));
      } else {
        EXPECT_EQ(folder.names(), (std::set<std::string>{"b.svg"}));
      }
      EXPECT_EQ(qm_test::ReadFile(folder.dir / "b.svg" / "inside"), "in the way");
    }
}

// A write that fails before any rename leaves every target as it was.
TEST(level_preview_replace_test, a_failed_write_touches_no_target) {
  const Folder folder;
  qm_test::WriteFile(folder.dir / "a.svg", "old a");
  base::PendingFiles files;
  files.Add(folder / "a.svg", "new a");
  files.Add((folder.dir / "gone" / "b.svg").string(), "new b");
  EXPECT_THROW(files.Commit(), base::FileNotWritten);
  EXPECT_EQ(qm_test::ReadFile(folder.dir / "a.svg"), "old a");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"a.svg"}));
}

// An old file kept for good gets the first name of .bak, .bak.2, ... that names nothing, and keeps
// it after the run; every file already there stays as it was.
TEST(level_preview_replace_test, an_old_file_is_kept_under_a_name_that_replaces_nothing) {
  const struct {
    std::string label;
    std::vector<std::string> there;  // backups already there
    std::string kept;
  } cases[] = {
      {"none there", {}, "a.json.bak"},
      {"one there", {"a.json.bak"}, "a.json.bak.2"},
      {"a gap", {"a.json.bak", "a.json.bak.3"}, "a.json.bak.2"},
      {"two there", {"a.json.bak", "a.json.bak.2"}, "a.json.bak.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Folder folder;
    qm_test::WriteFile(folder.dir / "a.json", "old a");
    std::set<std::string> names = {"a.json", c.kept};
    for (const std::string& name : c.there) {
      qm_test::WriteFile(folder.dir / name, "older: " + name);
      names.insert(name);
    }
    base::PendingFiles files;
    files.Add(folder / "a.json", "new a", {.keep_old = true});
    files.Add(folder / "b.json", "new b", {.keep_old = true});  // nothing to keep
    files.Commit();
    EXPECT_EQ(files.KeptAs(0), folder / c.kept);
    EXPECT_EQ(files.KeptAs(1), "");
    EXPECT_EQ(qm_test::ReadFile(folder.dir / "a.json"), "new a");
    EXPECT_EQ(qm_test::ReadFile(folder.dir / c.kept), "old a");
    for (const std::string& name : c.there)
      EXPECT_EQ(qm_test::ReadFile(folder.dir / name), "older: " + name);
    names.insert("b.json");
    EXPECT_EQ(folder.names(), names);
  }
}

// A run that fails keeps no backup: the old file is back under its own name.
TEST(level_preview_replace_test, a_failed_run_keeps_no_backup) {
  const Folder folder;
  qm_test::WriteFile(folder.dir / "a.json", "old a");
  qm_test::WriteFile(folder.dir / "b.svg", "old b");
  base::PendingFiles files;
  files.Add(folder / "a.json", "new a", {.keep_old = true});
  files.Add(folder / "b.svg", "new b");
  fs::remove(folder.dir / "b.svg");
  fs::create_directory(folder.dir / "b.svg");
  EXPECT_THROW(files.Commit(), base::FileNotWritten);
  EXPECT_EQ(files.KeptAs(0), "");
  EXPECT_EQ(qm_test::ReadFile(folder.dir / "a.json"), "old a");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"a.json", "b.svg"}));
}

// The system's words for the list having no slot left (how Windows's go on differs from Wine's).
#ifdef _WIN32
const std::string kNoSlotLeft = "Not enough memory";
#else
const std::string kNoSlotLeft = "No buffer space available";
#endif

// More pending files than a stop can remove are refused as they are made, and none is left that a
// stop would not remove.
TEST(level_preview_replace_test, a_file_the_stop_list_cannot_take_is_not_made) {
  namespace fsys = base::file_system;
  const Folder folder;
  qm_test::WriteFile(folder.dir / "old.svg", "old");
  std::vector<fsys::Path> pending;
  for (int file = 0; file < 4; ++file) {
    pending.push_back(
        fsys::WriteBeside({fsys::Kind::kMissing, folder.dir / "new.svg", false}, "x"));
    pending.push_back(fsys::KeepBeside(folder.dir / "old.svg"));
  }
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "written");
    try {
      if (keep) {
        fsys::KeepBeside(folder.dir / "old.svg");
      } else {
        fsys::WriteBeside({fsys::Kind::kMissing, folder.dir / "new.svg", false}, "x");
      }
      ADD_FAILURE() << "a ninth pending file was made";
    } catch (const fsys::SystemFailure& failure) {
      EXPECT_TRUE(failure.reason.starts_with(kNoSlotLeft)) << failure.reason;
    }
  }
  EXPECT_EQ(folder.names().size(), 9u);
  for (const fsys::Path& path : pending) EXPECT_TRUE(fsys::Remove(path));
  EXPECT_EQ(folder.names(), (std::set<std::string>{"old.svg"}));
  // A name already gone counts as removed.
  std::string reason = "untouched";
  EXPECT_TRUE(fsys::Remove(pending.front(), &reason));
  EXPECT_EQ(reason, "untouched");
}

TEST(level_preview_replace_test, a_folder_is_refused_when_added) {
  const Folder folder;
  base::PendingFiles files;
  try {
    files.Add(folder.dir.string(), "new");
    ADD_FAILURE() << "a folder was taken";
  } catch (const base::FileNotWritten& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot write " + folder.dir.string() + ": it is a folder");
  }
}

}  // namespace
}  // namespace level_preview
