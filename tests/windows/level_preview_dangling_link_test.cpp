// A symbolic link to a file that does not exist yet, as a target: the file is made where the link
// points and the link stays, as on Linux. Wine's CreateSymbolicLinkW makes no link (and Wine shows
// a dangling Unix link as no file at all), so there the test is skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/pending_files.h"
#include "support/server_process.h"

namespace level_preview {
namespace {

namespace fs = std::filesystem;

bool IsSymbolicLink(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(level_preview_dangling_link_test, a_dangling_link_gets_its_file_made_where_it_points) {
  const fs::path dir = qm_test::MakeTempDir("qm-dangling-");
  fs::create_directory(dir / "real");
  const fs::path link = dir / "link.svg";
  CreateSymbolicLinkW(link.c_str(), L"real\\new.svg", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  if (!IsSymbolicLink(link)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  base::PendingFiles files;
  files.Add(link.string(), "new picture");
  files.Commit();
  EXPECT_TRUE(IsSymbolicLink(link));
  EXPECT_EQ(qm_test::ReadFile(dir / "real" / "new.svg"), "new picture");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace level_preview
