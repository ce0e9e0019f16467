// level-preview check --fix and --diff through the program: each broken file of the fixtures made
// byte for byte the file beside it, the old one kept as levels.json.bak; what must not be guessed
// left as it is; a write that fails leaving the file and its folder as they were. Against a
// Windows build (QM_TEST_LEVEL_PREVIEW, run through QM_TEST_EMULATOR) the same tables run under
// Wine, less what Wine cannot show.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

std::string LevelPreviewUnderTest() { return qm_test::LevelPreviewUnderTest(QM_LEVEL_PREVIEW); }

bool WindowsBuild() { return LevelPreviewUnderTest().ends_with(".exe"); }

std::string Fixture(const std::string& name) {
  return qm_test::ReadFile(fs::path(QM_SOURCE_DIR) / "tests" / "fixtures" / "fix" / name);
}

// Output with the line ends a Windows build writes made "\n".
std::string Lines(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

// A folder of its own holding levels.json with `bytes`.
struct Folder {
  fs::path dir = qm_test::MakeTempDir("qm-fix-");
  explicit Folder(const std::string& bytes) { qm_test::WriteFile(dir / "levels.json", bytes); }
  ~Folder() {
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir, ignored);
  }
  std::set<std::string> names() const { return qm_test::NamesIn(dir); }
  std::string read(const std::string& file) const { return qm_test::ReadFile(dir / file); }
};

// level-preview with `args` in `dir`, its arguments read as UTF-8 (under Wine too).
qm_test::ServerRun RunPreview(const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<std::string> argv = qm_test::EmulatedCommand(LevelPreviewUnderTest());
  argv.insert(argv.end(), args.begin(), args.end());
  return qm_test::RunProgram(argv, "", {dir, {"LC_ALL=C.UTF-8"}, {}});
}

// level-preview with `args` in `dir`, started by a shell that first runs `setup` and then writes
// the program's status on standard error.
qm_test::ServerRun RunInShell(const std::string& setup, const std::vector<std::string>& args,
                              const fs::path& dir) {
  std::vector<std::string> argv = {"/bin/sh", "-c", setup + " \"$@\"; echo \"status $?\" >&2",
                                   "sh"};
  for (const std::string& word : qm_test::EmulatedCommand(LevelPreviewUnderTest()))
    argv.push_back(word);
  argv.insert(argv.end(), args.begin(), args.end());
  return qm_test::RunProgram(argv, "", {dir, {"LC_ALL=C.UTF-8"}, {}});
}

// The lines after the repairs for a file the plugin uses as Chance 0.5, MinLevel 30, MaxLevel 150.
const std::string kWrittenAsMeant =
    "levels.json: written; the old file is kept as levels.json.bak\n"
    "levels.json: the plugin will use Chance 0.5, MinLevel 30, MaxLevel 150\n"
    "levels.json: Chance 0.5 raises about 50.5 % of the rolls below MinLevel 30 (a draw between 0 "
    "and 0.99 must fall below Chance)\n"
    "levels.json: Quillomarvence.Reload takes these values now (where the plugin did not start: "
    "plugins.load Quillomarvence)\n";

const std::string kSavedAsUtf8 = ": it is UTF-8 now, the same text\n";

// Each fixture <name>.json becomes <name>.fixed.json byte for byte, its old bytes kept as
// levels.json.bak, with one line per repair at its place in the file as it was.
TEST(level_preview_fix_e2e_test, each_mistake_is_repaired_to_the_fixed_file) {
  const struct {
    std::string name;
    std::string repairs;
    std::string rest = kWrittenAsMeant;
    int status = 0;
  } cases[] = {
      {"notepad-utf16le-mark",
       "levels.json: repaired: the file was saved as UTF-16 (little-endian) with a byte-order "
       "mark; it is UTF-8 now, the same text\n"},
      {"utf16be",
       "levels.json: repaired: the file was saved as UTF-16 (big-endian) without a byte-order "
       "mark; it is UTF-8 now, the same text\n"},
      {"utf32le-mark",
       "levels.json: repaired: the file was saved as UTF-32 (little-endian) with a byte-order "
       "mark; it is UTF-8 now, the same text\n"},
      {"utf32be",
       "levels.json: repaired: the file was saved as UTF-32 (big-endian) without a byte-order "
       "mark; it is UTF-8 now, the same text\n"},
      {"utf16le-beyond-ascii",
       "levels.json: repaired: the file was saved as UTF-16 (little-endian) with a byte-order "
       "mark; it is UTF-8 now, the same text\n"},
      // The first and the last character beyond U+FFFF, each two UTF-16 units.
      {"utf16be-mark-last-plane",
       "levels.json: repaired: the file was saved as UTF-16 (big-endian) with a byte-order mark; "
       "it is UTF-8 now, the same text\n"},
      {"key-in-other-case",
       "levels.json:1:2: repaired: key \"chance\" renamed Chance (keys are case-sensitive)\n"
       "levels.json:1:17: repaired: key \"MINLEVEL\" renamed MinLevel (keys are case-sensitive)\n"},
      {"key-one-edit-away",
       "levels.json:1:2: repaired: key \"Chnace\" renamed Chance\n"
       "levels.json:1:17: repaired: key \"MinLevle\" renamed MinLevel\n"
       "levels.json:1:33: repaired: key \"MaxLvel\" renamed MaxLevel\n"},
      {"numbers-in-quotes",
       "levels.json:1:12: repaired: Chance \"0.5\" is a number written as a string: 0.5\n"
       "levels.json:1:31: repaired: MinLevel \"30\" is a number written as a string: 30\n"
       "levels.json:1:49: repaired: MaxLevel \"1.5e2\" is a number written as a string: 1.5e2\n"},
      {"trailing-commas",
       "levels.json:5:18: repaired: the comma before ']' removed\n"
       "levels.json:6:1: repaired: the comma before '}' removed\n"},
      {"comments-crlf",
       "levels.json:2:3: repaired: a // comment removed (JSON has no comments)\n"
       "levels.json:3:18: repaired: a /* */ comment removed (JSON has no comments)\n"
       "levels.json:4:19: repaired: a /* */ comment removed (JSON has no comments)\n"
       "levels.json:5:27: repaired: a // comment removed (JSON has no comments)\n"},
      {"typographic-quotes",
       "levels.json:1:2: repaired: the typographic quotes \u201C\u201D made straight quotes \"\"\n"
       "levels.json:1:21: repaired: the typographic quote \u201C made a straight quote \"\n"
       "levels.json:1:51: repaired: the typographic quotes \u201D\u201D made straight quotes \"\"\n"
       "levels.json:1:51: repaired: MaxLevel \"150\" is a number written as a string: 150\n"},
      // The value right after a straightened key is still the file's own.
      {"typographic-quotes-beside-a-value",
       "levels.json:1:2: repaired: the typographic quotes \u201C\u201D made straight quotes "
       "\"\"\n"},
      {"decimal-comma",
       "levels.json:1:14: repaired: Chance 0,5 is written with a decimal comma: 0.5\n"},
      {"decimal-comma-last",
       "levels.json:1:48: repaired: Chance 0,25 is written with a decimal comma: 0.25\n",
       "levels.json: written; the old file is kept as levels.json.bak\n"
       "levels.json: the plugin will use Chance 0.25, MinLevel 30, MaxLevel 150\n"
       "levels.json: Chance 0.25 raises about 25.3 % of the rolls below MinLevel 30 (a draw "
       "between 0 and 0.99 must fall below Chance)\n"
       "levels.json: Quillomarvence.Reload takes these values now (where the plugin did not start: "
       "plugins.load Quillomarvence)\n"},
      // The comment's end is looked for after its opening "/*".
      {"decimal-comma-then-a-comment-opened-with-a-slash",
       "levels.json:1:47: repaired: Chance 0,5 is written with a decimal comma: 0.5\n"
       "levels.json:1:49: repaired: a /* */ comment removed (JSON has no comments)\n"},
      // A comment on the line of a decimal comma, found once the comma is repaired.
      {"decimal-comma-then-comment",
       "levels.json:1:14: repaired: Chance 0,5 is written with a decimal comma: 0.5\n"
       "levels.json:1:17: repaired: a // comment removed (JSON has no comments)\n"},
      {"no-digit-before-the-point",
       "levels.json:1:12: repaired: the number .9 is written without the 0 before its point: 0.9\n"
       "levels.json:1:59: repaired: the number -.5 is written without the 0 before its point: "
       "-0.5\n",
       "levels.json: written; the old file is kept as levels.json.bak\n"
       "levels.json: the plugin will use Chance 0.9, MinLevel 30, MaxLevel 150\n"
       "levels.json: Chance 0.9 raises about 90.9 % of the rolls below MinLevel 30 (a draw "
       "between 0 and 0.99 must fall below Chance)\n"
       "levels.json: Quillomarvence.Reload takes these values now (where the plugin did not start: "
       "plugins.load Quillomarvence)\n"},
      // Mistakes hiding one another, in a file Notepad saved as "Unicode" with CR LF.
      {"combined-utf16le-mark-crlf",
       "levels.json: repaired: the file was saved as UTF-16 (little-endian) with a byte-order "
       "mark; it is UTF-8 now, the same text\n"
       "levels.json:2:3: repaired: a // comment removed (JSON has no comments)\n"
       "levels.json:3:3: repaired: the typographic quotes \u201C\u201D made straight quotes \"\"\n"
       "levels.json:3:17: repaired: the number .5 is written without the 0 before its point: 0.5\n"
       "levels.json:4:3: repaired: key \"minlevel\" renamed MinLevel (keys are case-sensitive)\n"
       "levels.json:4:15: repaired: MinLevel \"30\" is a number written as a string: 30\n"
       "levels.json:6:1: repaired: the comma before '}' removed\n"},
      // The exponent is part of the number: .3e2 is 30.
      {"no-digit-before-the-point-exponent",
       "levels.json:1:29: repaired: the number .3e2 is written without the 0 before its point: "
       "0.3e2\n"
       "levels.json:1:61: repaired: the number .5E+1 is written without the 0 before its point: "
       "0.5E+1\n"
       "levels.json:1:69: repaired: the number -.5e-1 is written without the 0 before its point: "
       "-0.5e-1\n"},
      // The blank before a comment goes with it, the file's first byte too.
      {"comment-after-a-leading-blank",
       "levels.json:1:2: repaired: a // comment removed (JSON has no comments)\n"},
      // Beside '{', ':', ',' or a quote no blank is needed where the comment stood.
      {"comments-beside-punctuation",
       "levels.json:1:11: repaired: a /* */ comment removed (JSON has no comments)\n"
       "levels.json:1:41: repaired: a /* */ comment removed (JSON has no comments)\n"},
      // A UTF-8 byte-order mark stays: the plugin reads it as meant.
      {"byte-order-mark-kept", "levels.json:1:49: repaired: the comma before '}' removed\n",
       "levels.json: written; the old file is kept as levels.json.bak\n"
       "levels.json:1:1: note: the file starts with a byte-order mark, which the plugin skips\n" +
           kWrittenAsMeant.substr(kWrittenAsMeant.find('\n') + 1)},
      // A key written again that no repair touched is check's warning, as the plugin reads it.
      {"untouched-key-written-again", "levels.json:1:65: repaired: the comma before '}' removed\n",
       "levels.json: written; the old file is kept as levels.json.bak\n"
       "levels.json:1:50: warning: key \"minlevel\" is not read (keys are case-sensitive); the "
       "plugin reads MinLevel, at 1:17\n" +
           kWrittenAsMeant.substr(kWrittenAsMeant.find('\n') + 1),
       3},
      // Values the plugin reads as written stay as they are, and so do their warnings.
      {"warnings-stay", "levels.json:1:50: repaired: the comma before '}' removed\n",
       "levels.json: written; the old file is kept as levels.json.bak\n"
       "levels.json:1:12: warning: Chance 1.5 is above 0.99: every roll below MinLevel is "
       "raised\n"
       "levels.json:1:46: warning: MinLevel 200 is above MaxLevel 150: every raised creature gets "
       "exactly level 200, unless its level-weight entries reach above 200; then its level is "
       "drawn from 200 up to their highest level\n"
       "levels.json: the plugin will use Chance 1.5, MinLevel 200, MaxLevel 150\n"
       "levels.json: Chance 1.5 raises every roll below MinLevel 200 (every draw between 0 and "
       "0.99 falls below it)\n"
       "levels.json: Quillomarvence.Reload takes these values now (where the plugin did not start: "
       "plugins.load Quillomarvence)\n",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string broken = Fixture(c.name + ".json");
    const Folder folder(broken);
    const auto run = RunPreview({"check", "--fix", "levels.json"}, folder.dir);
    EXPECT_EQ(run.exit_code, c.status) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Lines(run.out), c.repairs + c.rest);
    EXPECT_EQ(folder.read("levels.json"), Fixture(c.name + ".fixed.json"));
    EXPECT_EQ(folder.read("levels.json.bak"), broken);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "levels.json.bak"}));
  }
}

// Each fixture <name>.json whose repair would not certainly give the plugin the values meant is
// left as it is, --fix and --diff saying <name>.refused.txt: what could be repaired, check's
// report on the result, the finding and why nothing was written.
TEST(level_preview_fix_e2e_test, each_uncertain_repair_is_refused_as_its_fixture_says) {
  const char* const names[] = {
      // A comment between two tokens: a reader that allows comments reads two tokens, 1 and 0.
      "comment-between-digits",
      "comment-before-a-blank-between-digits",
      // A key made readable by a repair and written again, as it is or in another form.
      "number-in-quotes-written-again",
      "repaired-key-written-again-in-another-case",
      "typographic-quotes-key-written-again",
      // A repaired value check warns about.
      "number-in-quotes-outside-32-bits",
      "number-in-quotes-above-max-level",
      "decimal-comma-chance-above-1",
      "decimal-comma-negative-chance",
  };
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    const std::string broken = Fixture(name + ".json");
    const Folder folder(broken);
    for (const char* mode : {"--fix", "--diff"}) {
      SCOPED_TRACE(mode);
      const auto run = RunPreview({"check", mode, "levels.json"}, folder.dir);
      EXPECT_EQ(run.exit_code, 1) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(Lines(run.out), Fixture(name + ".refused.txt"));
      EXPECT_EQ(folder.read("levels.json"), broken);
      EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json"}));
    }
  }
}

// check --diff ends with check's status for the file as it is: 0 only for a file that needs no
// repair and that the plugin uses as written, so that a script can gate on it.
TEST(level_preview_fix_e2e_test, diff_ends_with_the_status_of_the_file_as_it_is) {
  const struct {
    std::string label;
    std::string bytes;
    int status;
  } cases[] = {
      {"used as written", R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})", 0},
      {"a byte-order mark, a note",
       "\xEF\xBB\xBF{\"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150}", 0},
      {"used with warnings", R"({"Chance": 1.5, "MinLevel": 30, "MaxLevel": 150})", 3},
      {"a trailing comma", R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150,})", 1},
      {"a comment", "{\"Chance\": 0.5, // half\n\"MinLevel\": 30, \"MaxLevel\": 150}", 1},
      {"a number in quotes", R"({"Chance": "0.5", "MinLevel": 30, "MaxLevel": 150})", 1},
      {"saved as UTF-16", Fixture("notepad-utf16le-mark.json"), 1},
      {"repaired but with a warning", Fixture("decimal-comma-chance-above-1.json"), 1},
      {"no repair", R"({"Chance": 5x, "MinLevel": 30, "MaxLevel": 150})", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Folder folder(c.bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "--diff", "levels.json"},
          std::vector<std::string>{"check", "levels.json"}}) {
      SCOPED_TRACE(args[1]);
      const auto run = RunPreview(args, folder.dir);
      EXPECT_EQ(run.exit_code, c.status) << run.out << run.err;
      EXPECT_EQ(folder.read("levels.json"), c.bytes);
    }
  }
  const Folder folder("");
  EXPECT_EQ(RunPreview({"check", "--diff", "missing.json"}, folder.dir).exit_code, 1);
  EXPECT_EQ(RunPreview({"check", "--diff", "a.json", "b.json"}, folder.dir).exit_code, 2);
}

// A file exactly as large as the plugin reads is repaired; one byte more is check's finding.
TEST(level_preview_fix_e2e_test, a_file_as_large_as_the_plugin_reads_is_repaired) {
  const std::string head = R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150, "Note": ")";
  const std::string tail = "\",}";
  const std::size_t kLargest = 1024 * 1024;
  const std::string largest = head + std::string(kLargest - head.size() - tail.size(), 'x') + tail;
  const Folder folder(largest);
  const auto run = RunPreview({"check", "--diff", "levels.json"}, folder.dir);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(Lines(run.out).starts_with(
      "levels.json:1:1048576: repairable: the comma before '}' removed\n--- levels.json\n"))
      << run.out.substr(0, 200);

  const Folder over(head + std::string(kLargest + 1 - head.size() - tail.size(), 'x') + tail);
  const auto refused = RunPreview({"check", "--diff", "levels.json"}, over.dir);
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_TRUE(Lines(refused.out)
                  .starts_with("levels.json: error: the file is larger than 1048576 bytes, more "
                               "than the plugin reads\n"))
      << refused.out;
}

// What --fix must not guess, or need not touch, stays as it is: the file and its folder
// untouched, the finding said with why no repair was made, and check's status.
TEST(level_preview_fix_e2e_test, what_is_not_certain_is_left_as_it_is) {
  const std::string kUsesAsWritten = "levels.json: nothing to repair\n";
  const struct {
    std::string label;
    std::string bytes;
    std::string said;  // a line of the output
    int status;
  } cases[] = {
      {"two keys equally near",
       R"({"Chance": 0.5, "minlevel": 30, "MinLevle": 3, "MaxLevel": 150})",
       "levels.json:1:17: not repaired: MinLevel is missing, and keys \"minlevel\" (at 1:17) and "
       "\"MinLevle\" (at 1:33) are both near it: which one was meant is not certain\n",
       1},
      {"a key as near to two keys", R"({"Chance": 0.5, "MixLevel": 30})",
       "levels.json:1:17: not repaired: key \"MixLevel\" is as near to MaxLevel as to MinLevel: "
       "which was meant is not certain\n",
       1},
      {"a near key written twice",
       R"({"Chance": 0.5, "minlevel": 30, "minlevel": 40, "MaxLevel": 150})",
       "levels.json:1:17: not repaired: key \"minlevel\" appears more than once: which one was "
       "meant for MinLevel is not certain\n",
       1},
      {"a key present as written and as meant",
       R"({"Chance": 0.5, "MinLevel": 30, "minlevel": 40, "MaxLevel": 150})", kUsesAsWritten, 3},
      {"a string that is no number", R"({"Chance": "high", "MinLevel": 30, "MaxLevel": 150})",
       "levels.json:1:12: not repaired: Chance \"high\" is no number as JSON writes one, so which "
       "number was meant is not certain\n",
       1},
      {"a percentage in a string", R"({"Chance": "50%", "MinLevel": 30, "MaxLevel": 150})",
       "levels.json:1:12: not repaired: Chance \"50%\" is no number as JSON writes one, so which "
       "number was meant is not certain\n",
       1},
      {"a percentage", R"({"Chance": 50%, "MinLevel": 30, "MaxLevel": 150})",
       "levels.json:1:14: not repaired: a percentage is not certain to mean a fraction: write "
       "Chance as one yourself (50 % is 0.5)\n",
       1},
      {"a comma that could be two values", R"({"Chance": 0.5, "MinLevel": 30,5, "MaxLevel": 150})",
       "levels.json:1:32: not repaired: 30,5 could be one number with a decimal comma or two "
       "values: write it with a point if one number is meant\n",
       1},
      {"Chance's comma before no key", R"({"Chance": 0,5 1, "MinLevel": 30, "MaxLevel": 150})",
       "levels.json:1:14: not repaired: 0,5 could be one number with a decimal comma or two "
       "values: write it with a point if one number is meant\n",
       1},
      {"Chance's comma before a comment without its end",
       R"({"Chance": 0,5 /* half, "MinLevel": 30, "MaxLevel": 150})",
       "levels.json:1:14: not repaired: 0,5 could be one number with a decimal comma or two "
       "values: write it with a point if one number is meant\n",
       1},
      // The 0 is put in, and the number after the blank still fails as check says.
      {"a number after one without its 0", R"({"Chance": .5 5, "MinLevel": 30, "MaxLevel": 150})",
       "levels.json:1:12: repairable: the number .5 is written without the 0 before its point: "
       "0.5\nlevels.json:1:15: error: syntax error: unexpected number literal; expected '}'\n"
       "levels.json: nothing was written: even repaired, the plugin could not use the file "
       "([json.exception.parse_error.101] parse error at 16: syntax error - unexpected number "
       "literal; expected '}')\n",
       1},
      {"a comment without its end", "{\"Chance\": 0.5 /* half, \"MinLevel\": 30}",
       "levels.json:1:16: not repaired: the comment has no end (*/): where it ends is not "
       "certain\n",
       1},
      {"a typographic quote without a partner", "{\u201CChance: 0.5}",
       "levels.json:1:2: not repaired: the typographic quote has no partner on its line: where "
       "the string ends is not certain\n",
       1},
      {"a typographic quote whose partner is on the next line", "{\u201CChance\n\u201D: 0.5}",
       "levels.json:1:2: not repaired: the typographic quote has no partner on its line: where "
       "the string ends is not certain\n",
       1},
      {"a typographic quote whose partner follows a backslash", "{\u201CChance\\\u201D: 0.5}",
       "levels.json:1:2: not repaired: the typographic quote has no partner on its line: where "
       "the string ends is not certain\n",
       1},
      {"UTF-16 that is not well-formed", std::string("\xFF\xFE{\0\x00\xD8}\0", 8),
       "levels.json: not repaired: the file looks like UTF-16 (little-endian) but is not "
       "well-formed in it, so what it says is not certain\n",
       1},
      {"a number in quotes with blanks", R"({"Chance": " 0.5", "MinLevel": 30, "MaxLevel": 150})",
       "levels.json:1:12: not repaired: Chance \" 0.5\" is no number as JSON writes one, so which "
       "number was meant is not certain\n",
       1},
      {"a number in quotes with an escape",
       R"({"Chance": "0\u002e5", "MinLevel": 30, "MaxLevel": 150})",
       "levels.json:1:12: not repaired: Chance \"0\\u002e5\" is no number as JSON writes one, so "
       "which number was meant is not certain\n",
       1},
      {"a number in quotes too large to read",
       R"({"Chance": "1e400", "MinLevel": 30, "MaxLevel": 150})",
       "levels.json:1:12: not repaired: Chance \"1e400\" is no number as JSON writes one, so "
       "which number was meant is not certain\n",
       1},
      {"UTF-16 cut off in a unit", std::string("\xFF\xFE{\0}", 5),
       "levels.json: not repaired: the file looks like UTF-16 (little-endian) but is not "
       "well-formed in it, so what it says is not certain\n",
       1},
      {"UTF-32 beyond U+10FFFF", std::string("\0\0\0{\0\x11\0\0\0\0\0}", 12),
       "levels.json: not repaired: the file looks like UTF-32 (big-endian) but is not "
       "well-formed in it, so what it says is not certain\n",
       1},
      // Each comment hides the next; after the bound the rest is left, and nothing written.
      {"more repairs than the bound",
       "{\n" +
           [] {
             std::string lines;
             for (int i = 0; i < 101; ++i) lines += "// a line of its own\n";
             return lines;
           }() +
           R"("Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})",
       "levels.json: not repaired: more than 100 rounds of repairs: the rest is left as it is\n",
       1},
      {"MinLevel above MaxLevel", R"({"Chance": 0.5, "MinLevel": 200, "MaxLevel": 150})",
       kUsesAsWritten, 3},
      {"Chance above 1", R"({"Chance": 1.5, "MinLevel": 30, "MaxLevel": 150})", kUsesAsWritten, 3},
      {"a file the plugin reads as meant", R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})",
       kUsesAsWritten, 0},
      {"a UTF-8 byte-order mark",
       "\xEF\xBB\xBF{\"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150}", kUsesAsWritten, 0},
      // Repairable, but the plugin could still not use the result: nothing is written.
      {"repaired but still unusable", R"({"Chance": 0.5, "MinLevel": 30,})",
       "levels.json: nothing was written: even repaired, the plugin could not use the file "
       "([json.exception.type_error.302] type must be number, but is null)\n",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Folder folder(c.bytes);
    for (const char* mode : {"--fix", "--diff"}) {
      SCOPED_TRACE(mode);
      const auto run = RunPreview({"check", mode, "levels.json"}, folder.dir);
      EXPECT_EQ(run.exit_code, c.status) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_NE(Lines(run.out).find(c.said), std::string::npos) << run.out;
      EXPECT_EQ(folder.read("levels.json"), c.bytes);
      EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json"}));
    }
  }
  // A mistake with no repair of its own is check's finding alone.
  const struct {
    std::string bytes;
    std::string out;
  } alone_cases[] = {
      {R"({"Chance": 5x, "MinLevel": 30, "MaxLevel": 150})",
       "levels.json:1:13: error: syntax error: invalid literal; expected '}'\n"
       "levels.json: the plugin cannot use this file: it would not start, and "
       "Quillomarvence.Reload would keep the values in force "
       "([json.exception.parse_error.101] parse error at 13: syntax error - invalid literal; "
       "last read: '5x'; expected '}')\n"},
      // A comment at the end of the file leaves no blank: the object still has no end.
      {R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150 // no end)",
       "levels.json:1:49: repairable: a // comment removed (JSON has no comments)\n"
       "levels.json:1:58: error: syntax error: unexpected end of input; expected '}'\n"
       "levels.json: nothing was written: even repaired, the plugin could not use the file "
       "([json.exception.parse_error.101] parse error at 48: syntax error - unexpected end of "
       "input; expected '}')\n"},
      // Digits with a blank between, and a comma after no digit, are no decimal comma.
      {R"({"MinLevel": 30, "MaxLevel": 150, "Chance": 0 5})",
       "levels.json:1:47: error: syntax error: unexpected number literal; expected '}'\n"
       "levels.json: the plugin cannot use this file: it would not start, and "
       "Quillomarvence.Reload would keep the values in force "
       "([json.exception.parse_error.101] parse error at 47: syntax error - unexpected number "
       "literal; expected '}')\n"},
      {R"({"Chance": 0.5, "MinLevel": true,5, "MaxLevel": 150})",
       "levels.json:1:34: error: syntax error: unexpected number literal; expected string "
       "literal\n"
       "levels.json: the plugin cannot use this file: it would not start, and "
       "Quillomarvence.Reload would keep the values in force "
       "([json.exception.parse_error.101] parse error at 34: syntax error - unexpected number "
       "literal; expected string literal)\n"},
      {R"({"Chance": +0.5, "MinLevel": 30, "MaxLevel": 150})",
       "levels.json:1:12: error: syntax error: invalid literal\n"
       "levels.json: the plugin cannot use this file: it would not start, and "
       "Quillomarvence.Reload would keep the values in force "
       "([json.exception.parse_error.101] parse error at 12: syntax error - invalid literal; "
       "last read: '\"Chance\": +')\n"},
  };
  for (const auto& c : alone_cases) {
    SCOPED_TRACE(c.bytes);
    const Folder stray(c.bytes);
    const auto alone = RunPreview({"check", "--fix", "levels.json"}, stray.dir);
    EXPECT_EQ(alone.exit_code, 1) << alone.err;
    EXPECT_EQ(Lines(alone.out), c.out);
    EXPECT_EQ(stray.read("levels.json"), c.bytes);
  }
  // As many repairs as the bound are all made.
  std::string bound = "{\n";
  for (int i = 0; i < 100; ++i) bound += "// a line of its own\n";
  bound += R"("Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})";
  const Folder at_bound(bound);
  const auto made = RunPreview({"check", "--fix", "levels.json"}, at_bound.dir);
  EXPECT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(at_bound.read("levels.json"),
            "{\n" + std::string(100, '\n') + R"("Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})");
  // The repairs that could be made are said as such, with what is left, in the file's places.
  const Folder folder(R"({"Chance": 0.5, "minlevel": 30,})");
  const auto run = RunPreview({"check", "--fix", "levels.json"}, folder.dir);
  EXPECT_EQ(Lines(run.out),
            "levels.json:1:17: repairable: key \"minlevel\" renamed MinLevel (keys are "
            "case-sensitive)\n"
            "levels.json:1:32: repairable: the comma before '}' removed\n"
            "levels.json:1:1: error: MaxLevel is missing\n"
            "levels.json: nothing was written: even repaired, the plugin could not use the file "
            "([json.exception.type_error.302] type must be number, but is null)\n");
}

// --diff shows the repairs and the unified diff, and writes nothing; its status is check's for the
// file as it is. Changes more than six lines apart are two hunks.
TEST(level_preview_fix_e2e_test, diff_prints_what_fix_would_change) {
  const std::string broken =
      "{\n  \"Chance\": 0.5, // half\n  \"MinLevel\": 30,\n  \"Note\": 1,\n  \"Note2\": 2,\n"
      "  \"Note3\": 3,\n  \"Note4\": 4,\n  \"Note5\": 5,\n  \"Note6\": 6,\n  \"Note7\": 7,\n"
      "  \"MaxLevel\": 1e12,\n}";
  const Folder folder(broken);
  const auto run = RunPreview({"check", "--diff", "levels.json"}, folder.dir);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(Lines(run.out),
            "levels.json:2:18: repairable: a // comment removed (JSON has no comments)\n"
            "levels.json:12:1: repairable: the comma before '}' removed\n"
            "--- levels.json\n"
            "+++ levels.json\n"
            "@@ -1,5 +1,5 @@\n"
            " {\n"
            "-  \"Chance\": 0.5, // half\n"
            "+  \"Chance\": 0.5,\n"
            "   \"MinLevel\": 30,\n"
            "   \"Note\": 1,\n"
            "   \"Note2\": 2,\n"
            "@@ -8,5 +8,5 @@\n"
            "   \"Note5\": 5,\n"
            "   \"Note6\": 6,\n"
            "   \"Note7\": 7,\n"
            "-  \"MaxLevel\": 1e12,\n"
            "+  \"MaxLevel\": 1e12\n"
            " }\n"
            "\\ No newline at end of file\n");
  EXPECT_EQ(folder.read("levels.json"), broken);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json"}));

  // Changes six lines apart share one hunk: their context would meet.
  const Folder near(
      "{\n  \"Chance\": 0.5, // a\n  \"MinLevel\": 30,\n  \"N1\": 1,\n  \"N2\": 2,\n"
      "  \"N3\": 3,\n  \"N4\": 4,\n  \"MaxLevel\": 150 // b\n}\n");
  const auto one = RunPreview({"check", "--diff", "levels.json"}, near.dir);
  EXPECT_EQ(one.exit_code, 1) << one.err;
  EXPECT_EQ(Lines(one.out),
            "levels.json:2:18: repairable: a // comment removed (JSON has no comments)\n"
            "levels.json:8:19: repairable: a // comment removed (JSON has no comments)\n"
            "--- levels.json\n"
            "+++ levels.json\n"
            "@@ -1,9 +1,9 @@\n"
            " {\n"
            "-  \"Chance\": 0.5, // a\n"
            "+  \"Chance\": 0.5,\n"
            "   \"MinLevel\": 30,\n"
            "   \"N1\": 1,\n"
            "   \"N2\": 2,\n"
            "   \"N3\": 3,\n"
            "   \"N4\": 4,\n"
            "-  \"MaxLevel\": 150 // b\n"
            "+  \"MaxLevel\": 150\n"
            " }\n");

  // The lines of a file saved as UTF-16 are shown as UTF-8, CR LF as they are.
  const Folder far(Fixture("combined-utf16le-mark-crlf.json"));
  const auto both = RunPreview({"check", "--diff", "levels.json"}, far.dir);
  EXPECT_EQ(both.exit_code, 1) << both.err;
  // A Windows build's standard output ends each line in CR LF, after the file's own CR.
  const std::string out = WindowsBuild() ? Lines(both.out) : both.out;
  EXPECT_NE(out.find("--- levels.json\n+++ levels.json\n@@ -1,6 +1,6 @@\n {\r\n-  // for the "
                     "event\r\n-  \u201CChance\u201D: .5,\r\n-  \"minlevel\": \"30\",\r\n-  "
                     "\"MaxLevel\": 150,\r\n+\r\n+  \"Chance\": 0.5,\r\n+  \"MinLevel\": 30,\r\n+ "
                     " \"MaxLevel\": 150\r\n }\r\n"),
            std::string::npos)
      << out;
}

// check says where --fix would make the file one the plugin uses, and only there.
TEST(level_preview_fix_e2e_test, check_names_fix_where_it_would_repair_the_file) {
  const struct {
    std::string bytes;
    std::vector<std::string> args;
    std::string last_line;
  } cases[] = {
      {Fixture("notepad-utf16le-mark.json"),
       {"check", "levels.json"},
       "levels.json: \"level-preview check --fix levels.json\" repairs this (--diff shows how)\n"},
      {R"({"Chance": 0.5, "MinLevel": 30,})",
       {"check", "levels.json"},
       "levels.json: the plugin cannot use this file: it would not start, and "
       "Quillomarvence.Reload would keep the values in force ([json.exception.parse_error.101] "
       "parse error at 32: syntax error - unexpected '}'; expected string literal)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_line);
    const Folder folder(c.bytes);
    const auto run = RunPreview(c.args, folder.dir);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const std::string out = Lines(run.out);
    EXPECT_TRUE(out.ends_with(c.last_line)) << out;
    EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json"}));
  }
}

// The line check prints for --fix runs as pasted: a name with a blank or a quote is quoted for the
// system's shell.
TEST(level_preview_fix_e2e_test, the_fix_line_quotes_a_name_the_shell_would_split) {
  const Folder folder(Fixture("notepad-utf16le-mark.json"));
  fs::create_directory(folder.dir / "it's mine");
  fs::rename(folder.dir / "levels.json", folder.dir / "it's mine" / "levels.json");
  const auto run = RunPreview({"check", "it's mine/levels.json"}, folder.dir);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::string out = Lines(run.out);
  const std::string expected = WindowsBuild()
                                   ? "it's mine\\levels.json: \"level-preview check --fix \"it's "
                                     "mine\\levels.json\"\" repairs this (--diff shows how)\n"
                                   : "it's mine/levels.json: \"level-preview check --fix 'it'\\''s "
                                     "mine/levels.json'\" repairs this (--diff shows how)\n";
  EXPECT_TRUE(out.ends_with(expected)) << out;
}

// A backslash is a character of a Linux name that sh reads as an escape: quoted there.
TEST(level_preview_fix_e2e_test, the_fix_line_quotes_a_backslash_on_linux) {
  if (WindowsBuild()) GTEST_SKIP() << "a backslash separates folders on Windows";
  const Folder folder(Fixture("notepad-utf16le-mark.json"));
  fs::create_directory(folder.dir / "a\\b");
  fs::rename(folder.dir / "levels.json", folder.dir / "a\\b" / "levels.json");
  const auto run = RunPreview({"check", "a\\b/levels.json"}, folder.dir);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(
      run.out.ends_with("a\\b/levels.json: \"level-preview check --fix 'a\\b/levels.json'\" "
                        "repairs this (--diff shows how)\n"))
      << run.out;
}

// A write that fails leaves the file byte for byte as it was and nothing of the run beside it.
TEST(level_preview_fix_e2e_test, a_failed_write_leaves_the_file_as_it_was) {
  const std::string broken = Fixture("trailing-commas.json");
  // A read-only file, whoever runs the program.
  {
    const Folder folder(broken);
    fs::permissions(folder.dir / "levels.json",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto run = RunInShell("", {"check", "--fix", "levels.json"}, folder.dir);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err),
              "level-preview: levels.json is read-only; nothing was written\nstatus 4\n");
    EXPECT_EQ(folder.read("levels.json"), broken);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json"}));
  }
  // A full disk, through a size limit that the repaired file is larger than and the error line
  // is not.
  {
    const std::string large = R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150, "Note": ")" +
                              std::string(8000, 'x') + "\",}";
    const Folder folder(large);
    const auto run =
        RunInShell("ulimit -f 4; trap '' XFSZ;", {"check", "--fix", "levels.json"}, folder.dir);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Lines(run.err).starts_with("level-preview: cannot write levels.json: ")) << run.err;
    EXPECT_TRUE(Lines(run.err).ends_with("\nstatus 4\n")) << run.err;
    EXPECT_EQ(folder.read("levels.json"), large);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json"}));
  }
  if (WindowsBuild()) return;  // Wine's user may write wherever Unix lets it; no SIGXFSZ
  // The size limit with SIGXFSZ at its default: the signal ends the run, the file as it was.
  {
    const std::string large = R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150, "Note": ")" +
                              std::string(8000, 'x') + "\",}";
    const Folder folder(large);
    const auto run = RunInShell("ulimit -f 4;", {"check", "--fix", "levels.json"}, folder.dir);
    EXPECT_EQ(run.out, "");
    // 128 + SIGXFSZ (25), after the shell's word for a program the signal ended.
    EXPECT_EQ(run.err, "File size limit exceeded\nstatus 153\n");
    EXPECT_EQ(folder.read("levels.json"), large);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json"}));
  }
  // A folder that takes no new file, the file itself writable.
  const Folder folder(broken);
  qm_test::ServerRun run;
  const std::vector<std::string> args = {"check", "--fix", "levels.json"};
  if (::geteuid() == 0) {
    fs::permissions(folder.dir / "levels.json", fs::perms::all);
    fs::permissions(folder.dir, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", LevelPreviewUnderTest()};
    argv.insert(argv.end(), args.begin(), args.end());
    run = qm_test::RunProgram(argv, "", {folder.dir, {"LC_ALL=C.UTF-8"}, {}});
  } else {
    fs::permissions(folder.dir, fs::perms::owner_write, fs::perm_options::remove);
    run = RunPreview(args, folder.dir);
    fs::permissions(folder.dir, fs::perms::owner_write, fs::perm_options::add);
  }
  EXPECT_EQ(run.exit_code, 4) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "level-preview: cannot write levels.json: no new file can be made in the "
            "folder " +
                folder.dir.string() +
                " (Permission denied); level-preview writes the repaired file as a new "
                "file there and renames it over the old one\n");
  EXPECT_EQ(folder.read("levels.json"), broken);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json"}));
}

// The old file is kept under a name that replaces nothing: levels.json.bak, else .bak.2, ...
TEST(level_preview_fix_e2e_test, the_old_file_is_kept_under_a_name_that_replaces_nothing) {
  const std::string broken = Fixture("decimal-comma.json");
  const Folder folder(broken);
  qm_test::WriteFile(folder.dir / "levels.json.bak", "an older backup");
  qm_test::WriteFile(folder.dir / "levels.json.bak.2", "older still");
  const auto run = RunPreview({"check", "--fix", "levels.json"}, folder.dir);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(
      Lines(run.out).find("levels.json: written; the old file is kept as levels.json.bak.3\n"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(folder.read("levels.json"), Fixture("decimal-comma.fixed.json"));
  EXPECT_EQ(folder.read("levels.json.bak"), "an older backup");
  EXPECT_EQ(folder.read("levels.json.bak.2"), "older still");
  EXPECT_EQ(folder.read("levels.json.bak.3"), broken);
  EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json", "levels.json.bak",
                                                   "levels.json.bak.2", "levels.json.bak.3"}));
}

// A FILE that is a symbolic link: the file it points to is repaired and its old bytes kept beside
// it, under the name the output gives; the link stays. "-" is a FILE like any other.
TEST(level_preview_fix_e2e_test, the_old_file_is_kept_beside_the_file_a_link_points_to) {
  const std::string broken = Fixture("trailing-commas.json");
  const Folder folder("");
  fs::remove(folder.dir / "levels.json");
  fs::create_directory(folder.dir / "real");
  qm_test::WriteFile(folder.dir / "real" / "levels.json", broken);
  if (!WindowsBuild()) {
    fs::create_symlink("real/levels.json", folder.dir / "link.json");
    const auto run = RunPreview({"check", "--fix", "link.json"}, folder.dir);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(
        Lines(run.out).find("link.json: written; the old file is kept as real/levels.json.bak\n"),
        std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::is_symlink(folder.dir / "link.json"));
    EXPECT_EQ(folder.read("real/levels.json"), Fixture("trailing-commas.fixed.json"));
    EXPECT_EQ(folder.read("real/levels.json.bak"), broken);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"link.json", "real"}));
  }
  qm_test::WriteFile(folder.dir / "-", broken);
  const auto dash = RunPreview({"check", "--diff", "-"}, folder.dir);
  EXPECT_EQ(dash.exit_code, 1) << dash.err;
  EXPECT_TRUE(Lines(dash.out).starts_with("-:5:18: repairable: the comma before ']' removed\n"))
      << dash.out;
  EXPECT_EQ(folder.read("-"), broken);
}

// A file of other names too (hard links): the backup is a copy of its own, so that a change
// through another name later leaves it alone, and the output says that those names keep the old
// text.
TEST(level_preview_fix_e2e_test, a_hard_linked_file_is_kept_as_a_copy_of_its_own) {
  const std::string broken = Fixture("trailing-commas.json");
  const Folder folder(broken);
  fs::create_hard_link(folder.dir / "levels.json", folder.dir / "other-name.json");
  const auto run = RunPreview({"check", "--fix", "levels.json"}, folder.dir);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(Lines(run.out).find("levels.json: written; the old file is kept as levels.json.bak (a "
                                "copy); the file's other names (hard links) keep the old text\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(folder.read("levels.json"), Fixture("trailing-commas.fixed.json"));
  EXPECT_EQ(folder.read("levels.json.bak"), broken);
  EXPECT_EQ(folder.read("other-name.json"), broken);
  EXPECT_EQ(fs::hard_link_count(folder.dir / "levels.json.bak"), 1u);
  EXPECT_EQ(fs::hard_link_count(folder.dir / "other-name.json"), 1u);
  qm_test::WriteFile(folder.dir / "other-name.json", "edited later");
  EXPECT_EQ(folder.read("levels.json.bak"), broken);
  EXPECT_EQ(folder.names(),
            (std::set<std::string>{"levels.json", "levels.json.bak", "other-name.json"}));

  // With standard input closed, the files opened get descriptor 0: read and copied as any other.
  const Folder closed_input(broken);
  fs::create_hard_link(closed_input.dir / "levels.json", closed_input.dir / "other-name.json");
  const auto no_input =
      RunInShell("exec <&-;", {"check", "--fix", "levels.json"}, closed_input.dir);
  EXPECT_TRUE(Lines(no_input.err).ends_with("status 0\n")) << no_input.err;
  EXPECT_EQ(closed_input.read("levels.json"), Fixture("trailing-commas.fixed.json"));
  EXPECT_EQ(closed_input.read("levels.json.bak"), broken);

  // A file of one name is kept by a second name, and the output says no more.
  const Folder single(broken);
  const auto alone = RunPreview({"check", "--fix", "levels.json"}, single.dir);
  EXPECT_EQ(alone.exit_code, 0) << alone.err;
  EXPECT_TRUE(Lines(alone.out).ends_with(kWrittenAsMeant)) << alone.out;
  EXPECT_EQ(single.read("levels.json.bak"), broken);
}

// Renamed over, the file that standard output or error is sent to would take the report into the
// backup: --fix refuses it before anything is read or written.
TEST(level_preview_fix_e2e_test, a_file_that_is_the_programs_own_output_is_refused) {
  const std::string broken = Fixture("trailing-commas.json");
  const struct {
    std::string setup;
    std::string error;
  } cases[] = {
      {">>levels.json",
       "level-preview: check --fix levels.json: it is the file standard output is sent to; send "
       "the output elsewhere\n"},
      {"2>>levels.json",
       "level-preview: check --fix levels.json: it is the file standard error is sent to; send "
       "the output elsewhere\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup);
    const Folder folder(broken);
    const auto run = RunInShell(c.setup, {"check", "--fix", "levels.json"}, folder.dir);
    // The error line goes to standard error, which is the file itself in the second case.
    const bool error_in_file = c.setup.starts_with("2>");
    EXPECT_EQ(Lines(run.err), (error_in_file ? "" : c.error) + "status 2\n");
    EXPECT_EQ(Lines(folder.read("levels.json")), error_in_file ? broken + c.error : broken);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"levels.json"}));
  }
  // --diff writes no file: its output may go where the shell sends it.
  const Folder folder(broken);
  const auto diff = RunInShell(">>levels.json", {"check", "--diff", "levels.json"}, folder.dir);
  EXPECT_EQ(Lines(diff.err), "status 1\n");
}

// Notepad's UTF-16 file in a server folder beyond ASCII, FILE left to its default: repaired there,
// the backup beside it; then the server's plugin starts with the values meant.
TEST(level_preview_fix_e2e_test,
     a_repaired_file_in_a_folder_beyond_ascii_is_what_the_plugin_reads) {
  const qm_test::ServerFolder server(qm_test::ServerFolder::kWithPlugin, "réglages ü");
  const std::string broken = Fixture("combined-utf16le-mark-crlf.json");
  server.write_config(broken);
  const auto run = RunPreview({"check", "--fix"}, server.root());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // One form of the path on each line, the system's own.
  const std::string written =
      WindowsBuild()
          ? "ArkApi\\Plugins\\Quillomarvence\\levels.json: written; the old file is kept "
            "as ArkApi\\Plugins\\Quillomarvence\\levels.json.bak\n"
          : "ArkApi/Plugins/Quillomarvence/levels.json: written; the old file is kept as "
            "ArkApi/Plugins/Quillomarvence/levels.json.bak\n";
  EXPECT_NE(Lines(run.out).find(written), std::string::npos) << run.out;
  const std::string repaired = WindowsBuild()
                                   ? "ArkApi\\Plugins\\Quillomarvence\\levels.json:2:3: repaired: "
                                   : "ArkApi/Plugins/Quillomarvence/levels.json:2:3: repaired: ";
  EXPECT_NE(Lines(run.out).find(repaired), std::string::npos) << run.out;
  EXPECT_EQ(qm_test::ReadFile(server.config_path()),
            Fixture("combined-utf16le-mark-crlf.fixed.json"));
  EXPECT_EQ(qm_test::ReadFile(server.plugin_dir() / "levels.json.bak"), broken);

  const auto served = server.run("Quillomarvence.Params\nquit\n");
  EXPECT_NE(served.out.find("chat 0 0 1 1: Chance 0.5; MinLevel 30; MaxLevel 150"),
            std::string::npos)
      << served.out << served.err;
}

}  // namespace
