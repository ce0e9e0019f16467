// Paths as the console's hints give them to paste into the system's shell: POSIX quoting on
// Linux, "..." for cmd on Windows, and the copy that never replaces a file.
#include <gtest/gtest.h>

#include <string>

#include "base/system_text.h"

namespace {

TEST(sim_shell_quoting_test, a_path_is_one_word_of_the_shell) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
#ifdef _WIN32
      {"C:\\srv\\levels.json", "\"C:\\srv\\levels.json\""},
      {"C:\\My Server\\d'\xc3\xa9t\xc3\xa9 & more %x%",
       "\"C:\\My Server\\d'\xc3\xa9t\xc3\xa9 & more %x%\""},
      // The program's own reading of its command line takes \" as a quote: doubled before the end.
      {"C:\\dir\\", "\"C:\\dir\\\\\""},
      {"C:\\dir\\\\", "\"C:\\dir\\\\\\\\\""},
      {"", "\"\""},
#else
      {"/srv/game/ArkApi/Plugins/Quillomarvence/levels.json",
       "/srv/game/ArkApi/Plugins/Quillomarvence/levels.json"},
      {"A-Z_a-z0-9@%+=:,./-", "A-Z_a-z0-9@%+=:,./-"},
      {"/srv/My Server/levels.json", "'/srv/My Server/levels.json'"},
      {"/srv/d'\xc3\xa9t\xc3\xa9", "'/srv/d'\\''\xc3\xa9t\xc3\xa9'"},
      {"''", "''\\'''\\'''"},
      {"$HOME`x`\"\\!*?[a]~#&;|<>(){}\t\n", "'$HOME`x`\"\\!*?[a]~#&;|<>(){}\t\n'"},
      {"\xc3\xa9", "'\xc3\xa9'"},
      {"", "''"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::QuotedForShell(c.text), c.quoted);
  }
}

TEST(sim_shell_quoting_test, the_copy_never_replaces_a_file) {
#ifdef _WIN32
  EXPECT_EQ(base::ShellCopyCommand("C:\\a b\\levels.json.sample", "C:\\a b\\levels.json"),
            "copy /-y \"C:\\a b\\levels.json.sample\" \"C:\\a b\\levels.json\"");
  EXPECT_EQ(base::ProgramFileName("level-preview"), "level-preview.exe");
#else
  EXPECT_EQ(base::ShellCopyCommand("/a b/levels.json.sample", "/a/levels.json"),
            "cp -n '/a b/levels.json.sample' /a/levels.json");
  EXPECT_EQ(base::ProgramFileName("level-preview"), "level-preview");
#endif
}

}  // namespace
