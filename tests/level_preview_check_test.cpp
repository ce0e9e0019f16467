// level-preview check: the exact report for each kind of levels.json, and agreement with the
// plugin's own reading of the same file on every value and every failure.
#include "tools/level_preview/check/check.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/config_reader.h"
#include "core/level_parameters.h"
#include "tools/level_preview/cli.h"
#include "tools/level_preview/preview/distribution.h"
#include "tools/level_preview/preview/report.h"

namespace level_preview {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own below the test's temporary directory, removed at the end.
class TempFolder {
 public:
  // The folder's name joins the running test's name and a random number, so that two runs at once
  // are unlikely to share a folder. GoogleTest gives no current test outside a running one, so an
  // object of this class must be made inside a test body, not as a global.
  TempFolder() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::path(testing::TempDir()) /
            fmt::format("qm-check-{}-{}", test->name(), std::random_device{}());
    fs::create_directories(path_);
  }
  // This overload of remove_all reports a failed removal through the error code instead of a
  // filesystem exception, which would end the process if it left a destructor. A folder that
  // cannot be removed therefore does not fail the test.
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // The object owns the folder on disk. A copy would remove the same folder when it went out of
  // scope, while the other object might still be using it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Binary mode keeps "\r\n" and "\n" as the case wrote them on each platform; the expected columns
// and byte positions depend on that. Writing the std::string as a whole also keeps zero bytes,
// which some cases hold. An existing file is emptied first, so a path can be used again for the
// next case.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The report as printed for a file shown as "levels.json".
std::string ReportText(const CheckResult& result) {
  // The shown name is passed apart from the result, so the expected texts can say "levels.json"
  // although the files lie in a temporary folder under other names.
  std::ostringstream out;
  WriteCheckReport(out, "levels.json", result);
  return out.str();
}

// What the plugin makes of the file: read and converted as a reload does.
struct PluginReading {
  // Set only when both the reading and the conversion succeeded. Otherwise it stays empty and
  // error holds the text of the exception.
  std::optional<Quillomarvence::LevelParameterSet> values;
  std::string error;
};

// Both steps share one try block, so a file that does not open, a syntax error and a value of the
// wrong type all end the same way. The values are assigned only after the conversion has returned,
// so a throw cannot leave them half set.
PluginReading ReadAsThePlugin(const std::string& path) {
  PluginReading reading;
  try {
    nlohmann::json document;
    Quillomarvence::ReadConfigFileAt(path, document);
    reading.values = Quillomarvence::ConvertLevelParameters(document);
  } catch (const std::exception& error) {
    reading.error = error.what();
  }
  return reading;
}

// Holds the check to the plugin's own code: the same decision on whether the file can be used,
// then either the same three values or the same error text. An ASSERT in a helper leaves only the
// helper, so the calling test goes on with its next case.
void ExpectAgreement(const CheckResult& check, const PluginReading& plugin) {
  ASSERT_EQ(check.values.has_value(), plugin.values.has_value()) << plugin.error;
  // The assertion above has shown that both sides have values or neither has, so testing the
  // plugin's side is enough before check.values is dereferenced.
  if (plugin.values) {
    // Comparing the bits asks for the very same float. A plain == would take 0 and -0 as equal,
    // and would find a NaN unequal to itself.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(check.values->Chance),
              std::bit_cast<std::uint32_t>(plugin.values->Chance));
    EXPECT_EQ(check.values->MinLevel, plugin.values->MinLevel);
    EXPECT_EQ(check.values->MaxLevel, plugin.values->MaxLevel);
  } else {
    EXPECT_EQ(check.plugin_error, plugin.error);
  }
}

// The arguments are pasted in as they are, so a case can pass text that is not JSON, such as 50%
// or NaN. The fixed layout gives the expected columns: the Chance value starts at 12, MinLevel at
// 26 plus the length of chance, and MaxLevel 14 plus the length of min after that. With 0.5 and 30
// these are 12, 29 and 45.
std::string Obj(const std::string& chance, const std::string& min, const std::string& max) {
  return R"({"Chance": )" + chance + R"(, "MinLevel": )" + min + R"(, "MaxLevel": )" + max + "}";
}

// This text is 48 bytes long on one line, which is why a zero byte added after it is reported at
// 1:49.
const std::string kGood = Obj("0.5", "30", "150");
const std::string kUses = "levels.json: the plugin will use ";

// What a Chance does to the rolls below MinLevel: a draw between 0 and 0.99 must fall below it.
const std::map<std::string, std::string> kChanceDoes = {
    {"0.1", "raises about 10.1 % of the rolls below"},
    {"0.5", "raises about 50.5 % of the rolls below"},
    {"0.99", "raises all but 1 in 32768 of the rolls below"},
    {"1", "raises every roll below"},
    {"2", "raises every roll below"},
    {"inf", "raises every roll below"},
    {"0", "raises none of the rolls below"},
    {"-0.5", "raises none of the rolls below"},
    {"-inf", "raises none of the rolls below"},
};

// The verdict on a file the plugin uses, with what its Chance does.
std::string Uses(const std::string& chance, const std::string& min_level,
                 const std::string& max_level) {
  // The first line names the three values after conversion, so callers pass what the plugin ends
  // up with, not what the file says: a Chance of true is passed as 1, and 1e40 as inf.
  std::string text = fmt::format("{}Chance {}, MinLevel {}, MaxLevel {}\nlevels.json: ", kUses,
                                 chance, min_level, max_level);
  // This is the lowest 32-bit integer, so no level can lie below it and Chance has nothing to act
  // on. The report then has another second sentence, and kChanceDoes is not consulted.
  if (min_level == "-2147483648")
    return text + "no roll lies below MinLevel -2147483648: Chance " + chance + " raises nothing\n";
  // The lookup is by the printed text of Chance, and at() throws for a text that is not in the
  // table. A new case with another Chance needs its own row there.
  const std::string& does = kChanceDoes.at(chance);
  // The reason follows from how the effect begins, so the table need not repeat it. "raises about"
  // matches none of the three prefixes and takes the last text, the plain condition.
  const char* why =
      does.starts_with("raises every")  ? "(every draw between 0 and 0.99 falls below it)"
      : does.starts_with("raises none") ? "(no draw between 0 and 0.99 falls below it)"
      : does.starts_with("raises all but")
          ? "(a draw between 0 and 0.99 must fall below Chance; the highest draw does not)"
          : "(a draw between 0 and 0.99 must fall below Chance)";
  // The table's phrases stop at "below" because the level is added here. For 0.5 and 30 the line
  // reads "Chance 0.5 raises about 50.5 % of the rolls below MinLevel 30", followed by the reason
  // in brackets.
  return fmt::format("{}Chance {} {} MinLevel {} {}\n", text, chance, does, min_level, why);
}
// Ends with an open bracket; Refused puts the plugin's own message after it and closes it.
const std::string kCannotUse =
    "levels.json: the plugin cannot use this file: it would not start, and "
    "Quillomarvence.Reload would keep the values in force (";
// The number that follows is the JSON library's count of bytes from the start of the file, not a
// column. In the trailing_comma case the brace is byte 50 for the library, but the report's own
// line places it at 2:1.
const std::string kParseErrorAt = "[json.exception.parse_error.101] parse error at ";
// Completed by the library's name for the type it found. A key that is absent ends in "null" here,
// the same as a null document, so this text alone does not tell the two apart; the error lines
// before it do.
const std::string kNotANumber = "[json.exception.type_error.302] type must be number, but is ";
// The library gives this error when a key is looked up in a value such as an array or a number. A
// null document gets the type error above instead, so null_document and array_document expect
// different texts.
const std::string kNoOperator = "[json.exception.type_error.305] cannot use operator[] with ";

// The verdict that ends the report on a file the plugin cannot use. The plugin's message is quoted
// word for word, so a change in the JSON library's wording shows up in these cases.
std::string Refused(const std::string& plugin_text) { return kCannotUse + plugin_text + ")\n"; }

// Says what the test puts at the case's path before the check runs. With kMissing nothing is put
// there, and with kDirectory a folder takes the file's place, so the bytes of such a case play no
// part.
enum class Make { kFile, kMissing, kDirectory, kPipe };

// One file and the whole report expected for it. The report is compared in full, so an extra line,
// a lost line or another order fails the case just as a wrong word does.
struct CheckCase {
  // Also used as the file's name in the temporary folder, so it has to be unique in the table and
  // valid as a file name.
  const char* name;
  // A std::string and not a C string, because some cases contain a zero byte, which would end a C
  // string early.
  std::string bytes;
  std::string report;
  int status;
  // The default lets an ordinary case stop after its status; only a case without a regular file
  // names another value.
  Make make = Make::kFile;
};

// Each case is checked in three ways: the exact report, the exit status, and agreement with the
// plugin's reading of the same path. The status follows the gravest line: an error gives
// kExitUnusable, a warning gives kExitWarnings, and a note alone leaves kExitOk.
TEST(level_preview_check_test, reports_each_problem_where_it_is_and_what_the_plugin_uses) {
  // Integers outside 32 bits wrap: 3000000000 - 4294967296 = -1294967296, and 4294967446 -
  // 4294967296 = 150. Floats out of range become -2147483648 instead. MinLevel and MaxLevel are
  // compared after conversion, so 30 is above a MaxLevel written as 3000000000. In too_deep the
  // object is the first level, so the 512 brackets from column 12 on reach level 513 with the last
  // one, at column 11 + 512 = 523. In too_large the 48 bytes of kGood put the file over the limit,
  // since the blanks alone fill it.
  const CheckCase cases[] = {
      {"clean", kGood, Uses("0.5", "30", "150"), kExitOk},
      {"whole_floats_are_exact", Obj("1e-1", "30.0", "1.5e2"), Uses("0.1", "30", "150"), kExitOk},
      // 0 is read as an unsigned integer, and is a level like any other.
      {"level_zero_is_exact", Obj("0.5", "0", "150"), Uses("0.5", "0", "150"), kExitOk},
      // Levels as the plugin converts them.
      {"integer_outside_32_bits",
       "{\n  \"Chance\": 0.5, \"MinLevel\": 30,\n  \"MaxLevel\": 3000000000\n}\n",
       "levels.json:3:15: warning: MaxLevel 3000000000 is outside the 32-bit range; the plugin "
       "uses -1294967296\n"
       "levels.json:3:15: warning: MinLevel 30 is above MaxLevel -1294967296: every raised "
       "creature gets exactly level 30, unless its level-weight entries reach above 30; then "
       "its level is drawn from 30 up to their highest level\n" +
           Uses("0.5", "30", "-1294967296"),
       kExitWarnings},
      {"integer_wrapping_to_a_plausible_level", Obj("0.5", "30", "4294967446"),
       "levels.json:1:45: warning: MaxLevel 4294967446 is outside the 32-bit range; the plugin "
       "uses 150\n" +
           Uses("0.5", "30", "150"),
       kExitWarnings},
      {"float_outside_32_bits", Obj("0.5", "-1e10", "1e12"),
       "levels.json:1:29: warning: MinLevel -1e10 is outside the 32-bit range; the plugin uses "
       "-2147483648\n"
       "levels.json:1:48: warning: MaxLevel 1e12 is outside the 32-bit range; the plugin uses "
       "-2147483648\n" +
           Uses("0.5", "-2147483648", "-2147483648"),
       kExitWarnings},
      {"fractions_are_cut", Obj("0.5", "12.9", "-0.5"),
       "levels.json:1:29: warning: MinLevel 12.9 has a fraction, which is cut; the plugin uses "
       "12\n"
       "levels.json:1:47: warning: MaxLevel -0.5 has a fraction, which is cut; the plugin uses "
       "0\n"
       "levels.json:1:47: warning: MinLevel 12 is above MaxLevel 0: every raised creature gets "
       "exactly level 12, unless its level-weight entries reach above 12; then its level is "
       "drawn from 12 up to their highest level\n" +
           Uses("0.5", "12", "0"),
       kExitWarnings},
      {"booleans_as_levels", Obj("0.5", "true", "false"),
       "levels.json:1:29: warning: MinLevel is true, which the plugin reads as 1\n"
       "levels.json:1:47: warning: MaxLevel is false, which the plugin reads as 0\n"
       "levels.json:1:47: warning: MinLevel 1 is above MaxLevel 0: every raised creature gets "
       "exactly level 1, unless its level-weight entries reach above 1; then its level is "
       "drawn from 1 up to their highest level\n" +
           Uses("0.5", "1", "0"),
       kExitWarnings},
      {"min_zero_above_max", Obj("0.5", "0", "-5"),
       "levels.json:1:44: warning: MinLevel 0 is above MaxLevel -5: a raised creature's level is "
       "drawn from 0 up to 0, or up to its level-weight entries' highest level when that is "
       "higher\n" +
           Uses("0.5", "0", "-5"),
       kExitWarnings},
      // A key of more than 40 bytes is cut, "..." inside its quotes.
      {"long_key_repeated",
       R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150, )"
       R"("AKeyOfMoreThanFortyBytesThatGoesOnAndOnAndOn": 1, )"
       R"("AKeyOfMoreThanFortyBytesThatGoesOnAndOnAndOn": 2})",
       "levels.json:1:101: warning: key \"AKeyOfMoreThanFortyBytesThatGoesOnAndOnA...\" "
       "appears again; the first, at 1:50, counts\n" +
           Uses("0.5", "30", "150"),
       kExitWarnings},
      {"min_above_max_at_or_below_zero", Obj("0.5", "-5", "-10"),
       "levels.json:1:45: warning: MinLevel -5 is above MaxLevel -10: a raised creature's "
       "level is drawn from -5 up to 0, or up to its level-weight entries' highest level when "
       "that is higher\n" +
           Uses("0.5", "-5", "-10"),
       kExitWarnings},
      // Chance as the roll's test treats it.
      {"chance_beyond_the_float_range", Obj("1e40", "30", "150"),
       "levels.json:1:12: warning: Chance 1e40 is beyond the 32-bit float range; the plugin "
       "uses inf: every roll below MinLevel is raised\n" +
           Uses("inf", "30", "150"),
       kExitWarnings},
      {"chance_negative_beyond_the_float_range", Obj("-1e40", "30", "150"),
       "levels.json:1:12: warning: Chance -1e40 is beyond the 32-bit float range; the plugin "
       "uses -inf: no creature is raised\n" +
           Uses("-inf", "30", "150"),
       kExitWarnings},
      {"chance_above_the_highest_draw", Obj("1", "30", "150"),
       "levels.json:1:12: warning: Chance 1 is above 0.99: every roll below MinLevel is raised\n" +
           Uses("1", "30", "150"),
       kExitWarnings},
      // 0.99 fails the test only on the highest draw: no warning.
      {"chance_at_the_highest_draw", Obj("0.99", "30", "150"), Uses("0.99", "30", "150"), kExitOk},
      {"chance_zero", Obj("0", "30", "150"),
       "levels.json:1:12: warning: Chance 0 is at or below 0: no creature is raised\n" +
           Uses("0", "30", "150"),
       kExitWarnings},
      {"chance_negative", Obj("-0.5", "30", "150"),
       "levels.json:1:12: warning: Chance -0.5 is at or below 0: no creature is raised\n" +
           Uses("-0.5", "30", "150"),
       kExitWarnings},
      {"chance_rounding_to_zero", Obj("1e-50", "30", "150"),
       "levels.json:1:12: warning: Chance 1e-50 rounds to 0 as a 32-bit float: no creature is "
       "raised\n" +
           Uses("0", "30", "150"),
       kExitWarnings},
      {"chance_as_a_boolean", Obj("true", "30", "150"),
       "levels.json:1:12: warning: Chance is true, which the plugin reads as 1: every roll "
       "below MinLevel is raised\n" +
           Uses("1", "30", "150"),
       kExitWarnings},
      // What the reader skips, drops or never reads. Columns do not count a byte-order mark.
      // A byte-order mark is a note: it counts for nothing in the status.
      {"byte_order_mark_alone", "\xEF\xBB\xBF" + kGood,
       "levels.json:1:1: note: the file starts with a byte-order mark, which the plugin skips\n" +
           Uses("0.5", "30", "150"),
       kExitOk},
      {"byte_order_mark", "\xEF\xBB\xBF" + Obj("2", "30", "150"),
       "levels.json:1:1: note: the file starts with a byte-order mark, which the plugin "
       "skips\n"
       "levels.json:1:12: warning: Chance 2 is above 0.99: every roll below MinLevel is "
       "raised\n" +
           Uses("2", "30", "150"),
       kExitWarnings},
      {"repeated_keys",
       "{\"MinLevel\": 10, \"Chance\": 0.5,\r\n"
       " \"MaxLevel\": 90, \"MinLevel\": 20, \"Note\": 1, \"Note\": 2}",
       "levels.json:2:18: warning: key \"MinLevel\" appears again; the first, at 1:2, counts: "
       "the plugin uses 10\n"
       "levels.json:2:45: warning: key \"Note\" appears again; the first, at 2:34, counts\n" +
           Uses("0.5", "10", "90"),
       kExitWarnings},
      {"text_after_the_object", kGood + "\n  {\"Chance\": 0.9}",
       "levels.json:2:3: warning: text after the object is ignored: the plugin reads only the "
       "first value\n" +
           Uses("0.5", "30", "150"),
       kExitWarnings},
      {"zero_byte_after_the_object", kGood + std::string(1, '\0'),
       "levels.json:1:49: warning: text after the object is ignored: the plugin reads only the "
       "first value\n" +
           Uses("0.5", "30", "150"),
       kExitWarnings},
      {"near_miss_beside_the_key",
       R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150, "maxlevel": 200})",
       "levels.json:1:50: warning: key \"maxlevel\" is not read (keys are case-sensitive); the "
       "plugin reads MaxLevel, at 1:33\n" +
           Uses("0.5", "30", "150"),
       kExitWarnings},
      // Keys missing, with the near miss that was probably meant.
      {"key_in_other_case", "{\n  \"Chance\": 0.5,\n  \"minlevel\": 30,\n  \"MaxLevel\": 150\n}",
       "levels.json:3:3: error: MinLevel is missing; key \"minlevel\" is not read (keys are "
       "case-sensitive): did you mean MinLevel?\n" +
           Refused(kNotANumber + "null"),
       kExitUnusable},
      {"key_one_edit_away", R"({"Chance": 0.5, "MinLevel": 30, "MaxLevl": 150})",
       "levels.json:1:33: error: MaxLevel is missing; key \"MaxLevl\" is not read: did you "
       "mean MaxLevel?\n" +
           Refused(kNotANumber + "null"),
       kExitUnusable},
      {"keys_missing", R"( {"Chance": 0.5, "Level": 30})",
       "levels.json:1:2: error: MinLevel is missing\n"
       "levels.json:1:2: error: MaxLevel is missing\n" +
           Refused(kNotANumber + "null"),
       kExitUnusable},
      // Values of the wrong type.
      {"number_in_quotes", Obj("0.5", R"("30")", "150"),
       "levels.json:1:29: error: MinLevel is a string, \"30\", not a number; write it without "
       "the quotes\n" +
           Refused(kNotANumber + "string"),
       kExitUnusable},
      {"other_types", Obj("\"high\"", "[30]", "null"),
       "levels.json:1:12: error: Chance is a string, \"high\", not a number\n"
       "levels.json:1:32: error: MinLevel is an array, not a number\n"
       "levels.json:1:50: error: MaxLevel is null, not a number\n" +
           Refused(kNotANumber + "string"),
       kExitUnusable},
      {"object_value", Obj("0.5", "30", "{\"level\": 150}"),
       "levels.json:1:45: error: MaxLevel is an object, not a number\n" +
           Refused(kNotANumber + "object"),
       kExitUnusable},
      // Documents that are not an object.
      {"array_document", "\n [1, 2]",
       "levels.json:2:2: error: the file holds an array, not an object with Chance, MinLevel "
       "and MaxLevel\n" +
           Refused(kNoOperator + "array"),
       kExitUnusable},
      {"null_document", "null",
       "levels.json:1:1: error: the file holds null, not an object with Chance, MinLevel and "
       "MaxLevel\n" +
           Refused(kNotANumber + "null"),
       kExitUnusable},
      {"number_document", "42",
       "levels.json:1:1: error: the file holds a number, not an object with Chance, MinLevel "
       "and MaxLevel\n" +
           Refused(kNoOperator + "number"),
       kExitUnusable},
      // Syntax errors: where the reader stopped, the library's words, and a hint for the usual
      // slips.
      {"empty", "",
       "levels.json:1:1: error: the file is empty: the plugin needs one object, such as "
       "{\"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150}\n" +
           Refused(kParseErrorAt +
                   "1: syntax error - unexpected end of input; expected '[', '{', or a literal"),
       kExitUnusable},
      {"trailing_comma", "{\"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150,\n}",
       "levels.json:2:1: error: syntax error: unexpected '}'; expected string literal (a comma "
       "cannot come before '}')\n" +
           Refused(kParseErrorAt + "50: syntax error - unexpected '}'; expected string literal"),
       kExitUnusable},
      {"comment", "{\n  // raised creatures\n  \"Chance\": 0.5}",
       "levels.json:2:3: error: syntax error: invalid literal; expected string literal (JSON "
       "has no comments)\n" +
           Refused(kParseErrorAt + "5: syntax error - invalid literal; last read: '{<U+000A>  "
                                   "/'; expected string literal"),
       kExitUnusable},
      {"single_quotes", "{'Chance': 0.5}",
       "levels.json:1:2: error: syntax error: invalid literal; expected string literal (JSON "
       "strings take double quotes)\n" +
           Refused(kParseErrorAt +
                   "2: syntax error - invalid literal; last read: '{''; expected string literal"),
       kExitUnusable},
      {"unquoted_key_after_a_comma", R"({"Chance": 0.5, MinLevel: 30})",
       "levels.json:1:17: error: syntax error: invalid literal; expected string literal (keys "
       "take double quotes)\n" +
           Refused(kParseErrorAt +
                   "17: syntax error - invalid literal; last read: '0.5, M'; expected string "
                   "literal"),
       kExitUnusable},
      {"bracket_closing_an_object", "{]",
       "levels.json:1:2: error: syntax error: unexpected ']'; expected string literal\n" +
           Refused(kParseErrorAt + "2: syntax error - unexpected ']'; expected string literal"),
       kExitUnusable},
      // Blank space before the first value, more than a short string holds.
      {"blanks_then_a_brace", std::string(20, ' ') + "}",
       "levels.json:1:21: error: syntax error: unexpected '}'; expected '[', '{', or a literal\n" +
           Refused(kParseErrorAt +
                   "21: syntax error - unexpected '}'; expected '[', '{', or a literal"),
       kExitUnusable},
      {"unquoted_key", "{Chance: 0.5}",
       "levels.json:1:2: error: syntax error: invalid literal; expected string literal (keys "
       "take double quotes)\n" +
           Refused(kParseErrorAt +
                   "2: syntax error - invalid literal; last read: '{C'; expected string literal"),
       kExitUnusable},
      {"zero_byte_inside", "{\"Chance\": 0.5,\n" + std::string(1, '\0') + "\"MinLevel\": 30}",
       "levels.json:2:1: error: syntax error: unexpected end of input; expected string literal "
       "(a zero byte ends the input here)\n" +
           Refused(kParseErrorAt +
                   "17: syntax error - unexpected end of input; expected string literal"),
       kExitUnusable},
      {"number_too_large", "{\"Chance\": 0.5,\n \"MinLevel\": 1e400}",
       "levels.json:2:14: error: MinLevel 1e400 is too large to read as a number (a 64-bit "
       "floating value)\n" +
           Refused("[json.exception.out_of_range.406] number overflow parsing '1e400'"),
       kExitUnusable},
      {"nested_number_too_large", R"({"Note": [1, -2e999]})",
       "levels.json:1:14: error: the number -2e999 is too large to read (a 64-bit floating "
       "value)\n" +
           Refused("[json.exception.out_of_range.406] number overflow parsing '-2e999'"),
       kExitUnusable},
      // The reader's bounds, and files that do not open.
      {"too_deep", R"({"Chance": )" + std::string(Quillomarvence::kMaxConfigDepth, '['),
       "levels.json:1:523: error: values nest deeper than 512 levels, more than the plugin "
       "reads\n" +
           Refused("levels.json nests deeper than 512 levels"),
       kExitUnusable},
      {"too_large", kGood + std::string(Quillomarvence::kMaxConfigBytes, ' '),
       "levels.json: error: the file is larger than 1048576 bytes, more than the plugin reads\n" +
           Refused("levels.json is larger than 1048576 bytes"),
       kExitUnusable},
      {"missing", "",
       "levels.json: error: cannot open the file: No such file or directory\n" +
           Refused("Can't open levels.json"),
       kExitUnusable, Make::kMissing},
      {"directory", "",
       "levels.json: error: cannot open the file: Is a directory\n" +
           Refused("Can't open levels.json"),
       kExitUnusable, Make::kDirectory},
  };
  // One folder serves all the cases and is removed when the test ends, also when an assertion
  // leaves it early.
  const TempFolder folder;
  for (const CheckCase& c : cases) {
    // Adds the case's name to each failure below, since the line number is the same for all of
    // them.
    SCOPED_TRACE(c.name);
    const fs::path path = folder.path() / c.name;
    // For a missing file neither this nor the next line does anything, so the path stays free.
    if (c.make == Make::kFile) WriteFile(path, c.bytes);
    if (c.make == Make::kDirectory) fs::create_directory(path);
    const CheckResult result = CheckLevelsFile(path.string());
    EXPECT_EQ(ReportText(result), c.report);
    EXPECT_EQ(CheckExitStatus(result), c.status);
    // The plugin's code reads the same path after the check, so the expected verdicts above are
    // held to what the plugin really does and not only to this table.
    ExpectAgreement(result, ReadAsThePlugin(path.string()));
  }
}

// The slips of typing a number or a quote, and files with nothing in them, in an operator's words
// at their line and column; the plugin's own verdict still follows.
TEST(level_preview_check_test, slips_of_typing_are_explained_where_they_are) {
  // Only the first line of the report is written out here; the plugin's verdict after it is
  // covered by ExpectAgreement. The columns tell where the reader gave up, which may be after the
  // slip: in 0,5 the comma ends the value 0, and the 5 at column 14 stands where a key should be.
  // For -12,25 the column is 17, the end of the stray number 25.
  const struct {
    const char* name;
    std::string bytes;
    // Written without its line end, because the comparison cuts the report before the first one.
    std::string first_line;
  } cases[] = {
      {"typographic_quotes", "{\n  \u201CChance\u201D: 0.5}",
       "levels.json:2:3: error: syntax error: invalid literal; expected string literal (\u201C is "
       "a typographic quote, as a word processor writes it: JSON takes straight double quotes "
       "\")"},
      {"typographic_closing_quote", "{\"Chance\": \u201D0.5\u201D}",
       "levels.json:1:12: error: syntax error: invalid literal (\u201D is a typographic quote, as "
       "a word processor writes it: JSON takes straight double quotes \")"},
      {"decimal_comma", Obj("0,5", "30", "150"),
       "levels.json:1:14: error: syntax error: unexpected number literal; expected string literal "
       "(0,5 has a decimal comma: JSON writes 0.5, and a comma separates values)"},
      {"decimal_comma_with_more_digits", Obj("-12,25", "30", "150"),
       "levels.json:1:17: error: syntax error: unexpected number literal; expected string literal "
       "(-12,25 has a decimal comma: JSON writes -12.25, and a comma separates values)"},
      {"percent_sign", Obj("50%", "30", "150"),
       "levels.json:1:14: error: syntax error: invalid literal; expected '}' (a percent sign is "
       "not JSON: Chance is a fraction, so 50 % is 0.5)"},
      {"percent_of_a_fraction", Obj("12.5%", "30", "150"),
       "levels.json:1:16: error: syntax error: invalid literal; expected '}' (a percent sign is "
       "not JSON: Chance is a fraction, so 12.5 % is 0.125)"},
      {"percent_in_a_string", Obj("\"12.5%\"", "30", "150"),
       "levels.json:1:12: error: Chance is a string, \"12.5%\", not a number; Chance is a "
       "fraction, so 12.5% is 0.125"},
      {"no_digit_before_the_point", Obj(".9", "30", "150"),
       "levels.json:1:12: error: syntax error: invalid literal (a number needs a digit before its "
       "point: write 0.9)"},
      {"no_digit_before_the_point_of_a_number_with_an_exponent", Obj("0.5", ".3e2", "150"),
       "levels.json:1:29: error: syntax error: invalid literal (a number needs a digit before its "
       "point: write 0.3e2)"},
      // A number after a blank is another value, no exponent.
      {"no_digit_before_the_point_then_a_number", Obj(".5 5", "30", "150"),
       "levels.json:1:12: error: syntax error: invalid literal (a number needs a digit before its "
       "point: write 0.5)"},
      {"no_digit_before_the_point_with_a_signed_exponent", Obj("0.5", "30", ".15E+3"),
       "levels.json:1:45: error: syntax error: invalid literal (a number needs a digit before its "
       "point: write 0.15E+3)"},
      {"negative_with_a_negative_exponent", Obj("-.5e-1", "30", "150"),
       "levels.json:1:13: error: syntax error: invalid number; expected digit after '-' (a number "
       "needs a digit before its point: write -0.5e-1)"},
      {"negative_without_a_digit_before_the_point", Obj("-.25", "30", "150"),
       "levels.json:1:13: error: syntax error: invalid number; expected digit after '-' (a number "
       "needs a digit before its point: write -0.25)"},
      {"negative_document_without_a_digit_before_the_point", "-.5",
       "levels.json:1:2: error: syntax error: invalid number; expected digit after '-' (a number "
       "needs a digit before its point: write -0.5)"},
      {"nan", Obj("NaN", "30", "150"),
       "levels.json:1:12: error: syntax error: invalid literal (NaN is not JSON, which has numbers "
       "only: write one)"},
      {"nan_in_small_letters", Obj("0.5", "nan", "150"),
       "levels.json:1:30: error: syntax error: invalid literal (nan is not JSON, which has "
       "numbers only: write one)"},
      {"negative_inf", Obj("0.5", "30", "-inf"),
       "levels.json:1:46: error: syntax error: invalid number; expected digit after '-' (inf is "
       "not JSON, which has numbers only: write one)"},
      {"infinity", Obj("0.5", "30", "Infinity"),
       "levels.json:1:45: error: syntax error: invalid literal (Infinity is not JSON, which has "
       "numbers only: write one)"},
      {"blank", " \r\n\t",
       "levels.json:2:2: error: the file is blank (only spaces, tabs and line ends): the plugin "
       "needs one object, such as {\"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150}"},
      {"byte_order_mark_only", "\xEF\xBB\xBF",
       "levels.json:1:1: error: the file is empty: the plugin needs one object, such as "
       "{\"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150}"},
  };
  const TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder.path() / c.name;
    WriteFile(path, c.bytes);
    const CheckResult result = CheckLevelsFile(path.string());
    const std::string report = ReportText(result);
    // Should the report have no line end, find gives npos and substr keeps the whole text, so the
    // comparison still shows what was printed.
    EXPECT_EQ(report.substr(0, report.find('\n')), c.first_line);
    // There is no status in the table because none of these slips leaves a file the plugin can
    // use, not even the percentage in quotes, which is valid JSON but a string.
    EXPECT_EQ(CheckExitStatus(result), kExitUnusable);
    ExpectAgreement(result, ReadAsThePlugin(path.string()));
  }
}

#if !defined(_WIN32)
// A name that is no regular file is named as such and never opened: a named pipe would keep the
// check waiting for a writer.
TEST(level_preview_check_test, a_file_that_is_no_regular_file_is_not_opened) {
  const TempFolder folder;
  const fs::path pipe = folder.path() / "levels.json";
  // Making the pipe does not open it, so this does not wait. It is an ASSERT because without a
  // pipe at the path the first case would be testing a file that does not exist.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The reports are compared whole. Their bracketed reason is the same for both, while the first
  // line names the kind of file and what the plugin would do with it.
  const struct {
    std::string path;
    std::string report;
  } cases[] = {
      {pipe.string(),
       "levels.json: error: the file is a named pipe (FIFO), not a regular file: the plugin "
       "would wait at its start until something writes to it, and read what that writes; "
       "nothing was read\n" +
           Refused("not a regular file")},
      {"/dev/null",
       "levels.json: error: the file is a device, not a regular file: the plugin would read "
       "whatever it gives; nothing was read\n" +
           Refused("not a regular file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Nothing ever writes to the pipe, so opening it for reading in the usual way would hang the
    // test here. For the same reason the plugin's own reading is not run for comparison, as it is
    // in the other tests.
    const CheckResult result = CheckLevelsFile(c.path);
    EXPECT_EQ(ReportText(result), c.report);
    EXPECT_EQ(CheckExitStatus(result), kExitUnusable);
  }
}
#endif

// A file saved in another encoding than UTF-8 is named as such, with how to save it as UTF-8; the
// plugin's own message is still quoted. Fixtures as editors save them: UTF-16 and UTF-32 with and
// without the byte-order mark, and code page 1252's é (byte E9) in a key and in a string.
TEST(level_preview_check_test, a_file_not_in_utf8_is_named_by_its_encoding) {
  // Used twice: as the end of the expected lines for the fixtures, and as the text whose presence
  // shows whether the inline cases were blamed on the encoding.
  constexpr const char* kAdvice =
      "the plugin reads UTF-8 only: save it as UTF-8 (in Notepad: Save As, Encoding UTF-8)";
  // QM_SOURCE_DIR has to be defined by the build as a string with the root of the source tree; the
  // fixtures are read from there and not copied.
  const std::string fixtures = std::string(QM_SOURCE_DIR) + "/tests/fixtures/encodings/";
  const struct {
    std::string file;
    // Comes in two forms, told apart by the first character. With a colon it is a position and the
    // byte at fault; otherwise it is the encoding's name, and the report then gives no line or
    // column.
    std::string first_line;
  } cases[] = {
      {"utf16le-mark.json", "UTF-16 (little-endian) with a byte-order mark"},
      {"utf16le.json", "UTF-16 (little-endian) without a byte-order mark"},
      {"utf16be-mark.json", "UTF-16 (big-endian) with a byte-order mark"},
      {"utf16be.json", "UTF-16 (big-endian) without a byte-order mark"},
      {"utf32le-mark.json", "UTF-32 (little-endian) with a byte-order mark"},
      {"utf32be.json", "UTF-32 (big-endian) without a byte-order mark"},
      {"cp1252-key.json", ":5:14: error: byte 0xE9 is not UTF-8"},
      {"cp1252-string.json", ":5:15: error: byte 0xE9 is not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const CheckResult result = CheckLevelsFile(fixtures + c.file);
    // The plugin is read before the expected report is put together, because its message goes into
    // that report. This spares the table the library's wording for each encoding, while
    // ExpectAgreement still compares that message with the one the check recorded.
    const PluginReading plugin = ReadAsThePlugin(fixtures + c.file);
    ExpectAgreement(result, plugin);
    EXPECT_EQ(CheckExitStatus(result), kExitUnusable);
    // For cp1252-key.json this gives "levels.json:5:14: error: byte 0xE9 is not UTF-8: the file is
    // saved in another encoding", and so on; for utf16le.json it gives "levels.json: error: the
    // file is saved as UTF-16 (little-endian) without a byte-order mark", and then the advice.
    const std::string expected =
        c.first_line.starts_with(':')
            ? fmt::format(
                  "levels.json{}: the file is saved in another encoding, such as a "
                  "Windows code page; {}\n",
                  c.first_line, kAdvice)
            : fmt::format("levels.json: error: the file is saved as {}; {}\n", c.first_line,
                          kAdvice);
    EXPECT_EQ(ReportText(result), expected + Refused(plugin.error));
  }

  // Written in place: a code page's bytes that begin like UTF-8 (é€ in 1252: E9 80) are blamed
  // where they start; well-formed UTF-8 is not, nor a byte past the error that stopped the reader.
  const TempFolder folder;
  // E9 announces a three-byte character and 80 may continue it, but x may not, so the sequence is
  // blamed at E9, column 11. Columns count bytes: the two bytes of é in the second case put the
  // brace at 18. The third literal is split after \x9C because a hex escape would otherwise take
  // the 0 of 0.5 as one more digit. In the fourth the reader stops at the brace, column 16, before
  // it reaches E9.
  const struct {
    std::string bytes;
    // Only the start of the first line, since what follows it is not the point of these cases.
    std::string first_line;
    bool blamed;
  } inline_cases[] = {
      {"{\"Note\": \"\xE9\x80x\"}", "levels.json:1:11: error: byte 0xE9 is not UTF-8", true},
      {"{\"Note\": \"caf\xC3\xA9\",}", "levels.json:1:18: error: syntax error: ", false},
      {"{\"Chance\": \xE2\x80\x9C"
       "0.5\xE2\x80\x9D}",
       "levels.json:1:12: error: syntax error: ", false},
      {"{\"Chance\": 0.5,} \"caf\xE9\"", "levels.json:1:16: error: syntax error: ", false},
  };
  for (const auto& c : inline_cases) {
    SCOPED_TRACE(c.bytes);
    // The same file serves each case in turn; WriteFile empties it first, so nothing of a longer
    // earlier case remains.
    const fs::path path = folder.path() / "inline.json";
    WriteFile(path, c.bytes);
    const std::string report = ReportText(CheckLevelsFile(path.string()));
    EXPECT_TRUE(report.starts_with(c.first_line)) << report;
    // Tests both directions: the advice on encodings must be there when a byte is blamed, and must
    // be absent when the fault is plain syntax.
    EXPECT_EQ(report.find(kAdvice) != std::string::npos, c.blamed) << report;
  }
}

// The share of the rolls below MinLevel that Chance raises is the preview's own figure: the share
// raised of a creature whose every roll lies below MinLevel.
TEST(level_preview_check_test, chance_raises_the_share_of_rolls_the_preview_shows) {
  // The part of the reason that several cases share. Where only the highest draw fails, or only
  // the lowest draws pass, the report adds a clause after it.
  constexpr const char* kTest = "a draw between 0 and 0.99 must fall below Chance";
  // The draws stop at 0.99, so the share raised is about Chance / 0.99 and not Chance itself: 0.5
  // / 0.99 = 0.505. In whole draws, 32768 - 16219 = 16549 are raised, and 16549 / 32768 is 50.5 %.
  // Near the ends a percentage would round to 0 or 100, so the report counts draws instead: for
  // 0.0001 it is 32768 - 32764 = 4.
  const struct {
    // Goes into the file and is also expected back in the report, so it has to be spelled as the
    // report prints the float: 1e-05, not 1e-5.
    std::string chance;
    std::string does;
    std::uint64_t kept_draws;  // of the 32768 values of the plugin's first draw
  } cases[] = {
      {"0.25", fmt::format("raises about 25.3 % of the rolls below MinLevel 30 ({})", kTest),
       24493},
      {"0.5", fmt::format("raises about 50.5 % of the rolls below MinLevel 30 ({})", kTest), 16219},
      {"0.9", fmt::format("raises about 90.9 % of the rolls below MinLevel 30 ({})", kTest), 2979},
      {"0.99",
       fmt::format("raises all but 1 in 32768 of the rolls below MinLevel 30 ({}; the highest "
                   "draw does not)",
                   kTest),
       1},
      {"0.0001",
       fmt::format("raises 4 in 32768 of the rolls below MinLevel 30 ({}; only the lowest draws "
                   "do)",
                   kTest),
       32764},
      {"1e-05",
       fmt::format("raises 1 in 32768 of the rolls below MinLevel 30 ({}; only the lowest draw "
                   "does)",
                   kTest),
       32767},
      {"1", "raises every roll below MinLevel 30 (every draw between 0 and 0.99 falls below it)",
       0},
      {"0",
       "raises none of the rolls below MinLevel 30 (no draw between 0 and 0.99 falls below it)",
       32768},
      {"-0.25",
       "raises none of the rolls below MinLevel 30 (no draw between 0 and 0.99 falls below it)",
       32768},
  };
  const TempFolder folder;
  // A single entry that reaches no higher than 20, below the MinLevel of 30 in the files written
  // here. Each roll thus comes to the test of Chance, and the preview's raised share depends on
  // nothing else.
  const std::vector<FDinoBaseLevelWeightEntry> below_min_level = {{1.0f, 1.0f, 20.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chance);
    const fs::path path = folder.path() / (c.chance + ".json");
    WriteFile(path, Obj(c.chance, "30", "150"));
    const CheckResult result = CheckLevelsFile(path.string());
    // Has to be an ASSERT, because the values are dereferenced further down for the preview.
    ASSERT_TRUE(result.values);
    const std::string report = ReportText(result);
    const std::string line = "levels.json: Chance " + c.chance + " " + c.does + "\n";
    // Compares the end of the report, because some cases have warnings before this line: a Chance
    // of 1, 0 or -0.25 brings one about no or every roll being raised.
    EXPECT_TRUE(report.ends_with(line)) << report;

    const Distribution preview = ComputeDistribution(below_min_level, *result.values);
    // The preview counts combinations of draws, of which each value of the first draw has an equal
    // part, kCombinations / 32768. The expected draws are scaled up to combinations, not the other
    // way round, so the comparison is between whole numbers and allows no rounding: for a Chance
    // of 0.99 exactly one such part stays as rolled.
    EXPECT_EQ(kCombinations - preview.raised, c.kept_draws * (kCombinations / 32768));
    // Only these cases print a percentage. It has to be the text FormatShare gives for the
    // preview's own count, with one decimal, so that the two commands cannot show different
    // figures for one file.
    if (c.does.starts_with("raises about")) {
      EXPECT_NE(line.find("about " + FormatShare(preview.raised, 1) + " %"), std::string::npos);
    }
  }
}

// The command line: the report on standard output and its status; FILE defaults to the file a
// server run in the current folder reads.
TEST(level_preview_check_test, command_prints_the_report_and_exits_with_its_status) {
  const TempFolder folder;
  const fs::path config = folder.path() / Quillomarvence::kConfigFileInServerDir;
  // An output stream creates a file but not the folders above it, so these have to be there before
  // WriteFile runs.
  fs::create_directories(config.parent_path());
  WriteFile(config, Obj("0.5", "30", "3000000000"));
  // The current folder belongs to the whole process, not to this test, so it is kept here to be
  // put back.
  const fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  std::ostringstream out;
  std::ostringstream err;
  // No FILE is given, so the command has to find the configuration through its default path,
  // relative to the folder set above.
  const int status = RunLevelPreview({"check"}, out, err);
  // Put back before the first expectation, so no failure can leave later tests running in a folder
  // that is about to be removed. Some systems also refuse to remove a folder that is still the
  // current one.
  fs::current_path(previous);
  EXPECT_EQ(status, kExitWarnings);
  EXPECT_EQ(err.str(), "");
  // The default FILE in the system's own form, as every line names it.
#if defined(_WIN32)
  const std::string shown = "ArkApi\\Plugins\\Quillomarvence\\levels.json";
#else
  const std::string shown = "ArkApi/Plugins/Quillomarvence/levels.json";
#endif
  std::ostringstream expected;
  // Built from the full path but printed under the short name. The outputs match only if the
  // command read this very file and named it by its default path.
  WriteCheckReport(expected, shown, CheckLevelsFile(config.string()));
  EXPECT_EQ(out.str(), expected.str());
  // Both sides of the comparison above come from the same report writer, so they would agree even
  // on a wrong text. This line holds the start to a written one: MaxLevel's value at column 45, as
  // Obj lays it out.
  EXPECT_TRUE(out.str().starts_with(shown + ":1:45: warning: MaxLevel 3000000000")) << out.str();

  // A FILE that does not exist still counts as a checked file: its report goes to standard output,
  // and the status is kExitUnusable. Only a command line that cannot be understood gives
  // kExitUsage and a message on the error stream.
  const struct {
    std::vector<std::string> args;
    int status;
    // Empty means that nothing may be written to the error stream, and that standard output must
    // have text.
    std::string err_first_line;
  } cases[] = {
      {{"check", config.string()}, kExitWarnings, ""},
      {{"check", (folder.path() / "none.json").string()}, kExitUnusable, ""},
      {{"check", "--help"}, kExitOk, ""},
      {{"check", "a.json", "b.json"}, kExitUsage, "level-preview check: one FILE at a time"},
      {{"check", "--strict"}, kExitUsage, "level-preview check: unknown option '--strict'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::ostringstream run_out;
    std::ostringstream run_err;
    EXPECT_EQ(RunLevelPreview(c.args, run_out, run_err), c.status);
    // Only the first line is compared, so usage help may follow the message. With an empty stream
    // find gives npos and the result is empty, as the successful cases expect.
    EXPECT_EQ(run_err.str().substr(0, run_err.str().find('\n')), c.err_first_line);
    // Exactly one of the two streams may carry text: the report or the help on one, or the
    // complaint about the arguments on the other.
    EXPECT_EQ(run_out.str().empty(), !c.err_first_line.empty());
  }
}

// Did-you-mean counts two neighbouring letters swapped as one edit, wherever in the key they are,
// and two swaps, or a swap and another edit, as two (no suggestion).
TEST(level_preview_check_test, a_key_with_two_letters_swapped_is_the_near_miss) {
  // Case is ignored before the edits are counted, so minLevle is one swap away from MinLevel and
  // still suggested. MnLevle needs an i put in and a swap, which makes two edits, one more than a
  // suggestion allows.
  const struct {
    const char* written;  // in place of MinLevel
    bool suggested;
  } cases[] = {
      {"iMnLevel", true},                       // the first two
      {"MniLevel", true},  {"MinLevle", true},  // the last two
      {"minLevle", true},                       // with case ignored
      {"iMnLevle", false},                      // two swaps
      {"MnLevle", false},                       // a letter dropped and a swap
  };
  TempFolder folder;
  const fs::path path = folder.path() / "levels.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    // The key takes the place of MinLevel and the rest of the file is good, so the one fault to
    // report is that MinLevel is not there.
    WriteFile(path, std::string(R"({"Chance": 0.5, ")") + c.written + R"(": 30, "MaxLevel": 150})");
    const std::string report = ReportText(CheckLevelsFile(path.string()));
    // The semicolon matters: without a near miss the report still says that MinLevel is missing,
    // but does not go on to name the key that was written.
    const std::string suggestion =
        fmt::format("MinLevel is missing; key \"{}\" is not read", c.written);
    // This and the next line look for the two halves of the suggestion, which have to come
    // together or not at all.
    EXPECT_EQ(report.find(suggestion) != std::string::npos, c.suggested) << report;
    EXPECT_EQ(report.find("did you mean MinLevel?") != std::string::npos, c.suggested) << report;
  }
}

// The edit count itself, on short and long text: the table's first row and column, and swaps at
// either end.
TEST(level_preview_check_test, edits_count_insertions_deletions_replacements_and_swaps) {
  // Forty equal letters put a swap far from one end of the text, so the count is tested well past
  // the length of the real keys.
  const std::string long_key(40, 'k');
  // The result stops at 2, which stands for "more than one": abc and xyz differ in three letters
  // and still give 2. The last two rows sit on the length limit: 63 letters and one that differs
  // make 64, which is compared and gives 1, while 64 and one make 65, which gives 2 although a
  // single letter differs.
  const struct {
    std::string a, b;
    int edits;
  } cases[] = {
      {"", "", 0},
      {"", "a", 1},
      {"a", "", 1},
      {"ab", "b", 1},
      {"ab", "a", 1},
      {"ab", "ba", 1},
      {"abc", "acb", 1},
      {"MinLevel", "minlevel", 0},
      {"MinLevel", "iMnLevle", 2},
      {"abc", "xyz", 2},
      {"a", "abc", 2},  // lengths two apart
      {long_key + "xy", long_key + "yx", 1},
      {"xy" + long_key, "yx" + long_key, 1},
      {"ab" + long_key, "ba" + long_key + "c", 2},
      // Up to 64 characters are compared; longer text is never one edit away.
      {std::string(63, 'k') + "x", std::string(63, 'k') + "y", 1},
      {std::string(64, 'k') + "x", std::string(64, 'k') + "y", 2},
  };
  for (const auto& c : cases) {
    // The quotes in the message keep an empty string visible when a case fails, as these cases
    // have no names.
    EXPECT_EQ(EditsIgnoringCase(c.a, c.b), c.edits) << '"' << c.a << "\" \"" << c.b << '"';
  }
}

}  // namespace
}  // namespace level_preview
