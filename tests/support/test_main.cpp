// The test programs' main: GoogleTest's own, and --tests-of=NAME, which runs only the cases written
// in the file NAME.cpp (sim_rand_test, say), as that file's program of its own did. A program
// holds the test files of one subject, so a file's cases are found by the file each case names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kTestsOf = "--tests-of=";

// A filter for the cases written in the file named `name` (no folder, no ending); empty when
// there are none.
std::string CasesWrittenIn(std::string_view name) {
  const std::filesystem::path file_name(name);
  std::string filter;
  const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
  for (int i = 0; i < tests.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *tests.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const testing::TestInfo& test = *suite.GetTestInfo(j);
      if (std::filesystem::path(test.file()).stem() != file_name) continue;
      if (!filter.empty()) filter += ':';
      filter += std::string(test.test_suite_name()) + '.' + test.name();
    }
  }
  return filter;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest takes its own flags out; what is left must be --tests-of.
  std::string tests_of;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with(kTestsOf) || argument.size() == kTestsOf.size()) {
      std::fprintf(stderr,
                   "%s: unknown argument '%s' (GoogleTest's --gtest_* or --tests-of=NAME)\n",
                   argv[0], argv[i]);
      return 2;
    }
    if (!tests_of.empty()) {
      std::fprintf(stderr, "%s: --tests-of is given once, with one file's name\n", argv[0]);
      return 2;
    }
    tests_of = argument.substr(kTestsOf.size());
  }
  if (!tests_of.empty()) {
    if (GTEST_FLAG_GET(filter) != "*") {
      std::fprintf(stderr, "%s: --tests-of and --gtest_filter cannot be given together\n", argv[0]);
      return 2;
    }
    const std::string filter = CasesWrittenIn(tests_of);
    if (filter.empty()) {
      std::fprintf(stderr, "%s: no test cases are written in %s\n", argv[0], tests_of.c_str());
      return 2;
    }
    GTEST_FLAG_SET(filter, filter);
  }
  return RUN_ALL_TESTS();
}
