// level-preview's report of a read: where the members, the text after the value and a failure lie,
// why a file did not open, and that the read itself ends exactly as the plugin's own.
#include "tools/level_preview/check/read_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config_reader.h"
#include "support/generated_input.h"

namespace level_preview {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using qm_test::GeneratedInput;
using Quillomarvence::kMaxConfigBytes;
using Quillomarvence::kMaxConfigDepth;
using Member = ConfigReadReport::Member;
using Bound = ConfigReadReport::Bound;

const std::string kGood = R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})";

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

std::string NestedArrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// How a read ended: the exception's text (empty for none) and the document.
struct Ending {
  std::string error;
  json document;
};

template <typename Read>
Ending EndingOf(Read read) {
  Ending ending;
  try {
    read(ending.document);
  } catch (const std::exception& e) {
    ending.error = e.what();
  }
  return ending;
}

// Reporting changes nothing of the read: the same failure, or the same document.
void ExpectSameEnding(const Ending& reported, const Ending& plain) {
  EXPECT_EQ(reported.error, plain.error);
  EXPECT_EQ(reported.document.is_discarded(), plain.document.is_discarded());
  if (!plain.document.is_discarded()) {
    EXPECT_EQ(reported.document, plain.document);
  }
}

// The members as one line each, so a difference shows which member and field differ.
std::string Describe(const std::vector<Member>& members) {
  std::string text;
  for (const Member& m : members) {
    text += '"' + m.key + "\" key@" + std::to_string(m.key_offset) + " value@" +
            std::to_string(m.value_offset) + (m.first ? "\n" : " repeated\n");
  }
  return text;
}

TEST(level_preview_read_report_test, locates_members_text_after_the_value_and_failures) {
  struct ReportCase {
    const char* name;
    std::string bytes;
    std::size_t value_offset;
    std::vector<Member> members;
    std::optional<std::size_t> trailing;
    std::optional<std::size_t> error = std::nullopt;
    Bound exceeded = Bound::kNone;
    bool byte_order_mark = false;
  };
  const ReportCase cases[] = {
      {"members_across_lines",
       "{\"Chance\": 0.5,\n \"MinLevel\":30 , \"MaxLevel\" :\t150}",
       0,
       {{"Chance", 1, 11, true}, {"MinLevel", 17, 28, true}, {"MaxLevel", 33, 46, true}},
       50},
      {"escaped_quotes_and_backslashes_in_keys",
       R"({"a\"b\\": 1, "\\": 2})",
       0,
       {{"a\"b\\", 1, 11, true}, {"\\", 14, 20, true}},
       22},
      {"repeated_keys_and_nested_ones",
       R"({"MinLevel": 1, "x": {"MinLevel": [{"y": 2}]}, "MinLevel": 3})",
       0,
       {{"MinLevel", 1, 13, true}, {"x", 16, 21, true}, {"MinLevel", 47, 59, false}},
       61},
      {"byte_order_mark_and_blanks",
       "\xEF\xBB\xBF \r\n{\"Chance\": 1}",
       6,
       {{"Chance", 7, 17, true}},
       19,
       std::nullopt,
       Bound::kNone,
       true},
      {"text_after_the_value", "{} \n\t x {", 0, {}, 6},
      // The value ends with the first block read from the stream; what follows is in the next.
      {"text_after_a_value_ending_a_read", Blanks(4094) + "{} x", 4094, {}, 4097},
      {"zero_byte_after_the_value", std::string("[1]\0{", 5), 0, {}, 3},
      {"nothing_after_the_value", "{}  \n", 0, {}, 5},
      {"not_an_object", "  [1, {\"a\": 2}]", 2, {}, 15},
      // Failures: the byte a syntax error is found at, the start of a number too large, the
      // bracket one level too deep.
      {"empty", "", 0, {}, std::nullopt, 0},
      {"trailing_comma", R"({"Chance": 0.5,})", 0, {{"Chance", 1, 11, true}}, std::nullopt, 15},
      {"invalid_literal", R"({"Chance": tru})", 0, {{"Chance", 1, 11, true}}, std::nullopt, 14},
      {"end_of_input", "{\"Chance\": 0.5", 0, {{"Chance", 1, 11, true}}, std::nullopt, 14},
      {"zero_byte_ends_the_input",
       std::string("{\"Chance\": 0.5,\0}", 17),
       0,
       {{"Chance", 1, 11, true}},
       std::nullopt,
       15},
      {"number_too_large",
       R"({"Chance": 1, "MinLevel": -1e400})",
       0,
       {{"Chance", 1, 11, true}, {"MinLevel", 14, 26, true}},
       std::nullopt,
       26},
      {"too_deep",
       " " + NestedArrays(kMaxConfigDepth + 1),
       1,
       {},
       std::nullopt,
       kMaxConfigDepth + 1,
       Bound::kDepth},
      {"too_large",
       Blanks(kMaxConfigBytes) + kGood,
       0,
       {},
       std::nullopt,
       std::nullopt,
       Bound::kSize},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigReadReport report;
    const Ending reported = EndingOf([&](json& document) {
      std::istringstream in(c.bytes);
      ParseConfigWithReport(in, document, report);
    });
    ExpectSameEnding(reported, EndingOf([&](json& document) {
                       std::istringstream in(c.bytes);
                       Quillomarvence::ParseConfig(in, document);
                     }));
    if (c.exceeded != Bound::kSize) {
      EXPECT_EQ(report.text, c.bytes);
    }
    EXPECT_EQ(report.value_offset, c.value_offset);
    EXPECT_EQ(Describe(report.members), Describe(c.members));
    EXPECT_EQ(report.trailing_offset, c.trailing);
    EXPECT_EQ(report.error_offset, c.error);
    EXPECT_EQ(report.exceeded, c.exceeded);
    EXPECT_EQ(report.byte_order_mark, c.byte_order_mark);
  }
}

// A path that runs through a file: POSIX reports ENOTDIR, the Windows C runtime ENOENT.
#ifdef _WIN32
constexpr int kPathThroughAFile = ENOENT;
#else
constexpr int kPathThroughAFile = ENOTDIR;
#endif

TEST(level_preview_read_report_test, says_why_a_file_did_not_open) {
  const fs::path folder = fs::path(testing::TempDir()) / "qm-report-open";
  fs::create_directories(folder);
  std::ofstream(folder / "levels.json", std::ios::binary) << kGood;
  struct OpenCase {
    fs::path path;
    bool opened;
    int error;
  };
  const OpenCase cases[] = {
      {folder / "levels.json", true, 0},
      {folder / "missing.json", false, ENOENT},
      {folder, false, EISDIR},
      {folder / "levels.json" / "x", false, kPathThroughAFile},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.path);
    json document;
    ConfigReadReport report;
    report.text = "left from an earlier read";
    try {
      ReadConfigFileWithReport(c.path.string(), document, report);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Can't open levels.json");
    }
    EXPECT_EQ(report.opened, c.opened);
    EXPECT_EQ(report.open_error, c.error);
    EXPECT_EQ(report.text, c.opened ? kGood : "");
  }
  fs::remove_all(folder);
}

// Looking on for text after the value, the report still takes no more of a stream without a size
// than the bound: where the bound is reached, the input ends.
TEST(level_preview_read_report_test, looking_on_after_the_value_stays_within_the_bound) {
  constexpr std::size_t kEndless = GeneratedInput::kEndless;
  const struct {
    const char* name;
    GeneratedInput input;
  } cases[] = {
      {"endless_blanks", {"", ' ', kEndless}},
      {"endless_brackets", {"", '[', kEndless}},
      {"endless_string_member", {R"({"Note": ")", 'x', kEndless}},
      {"largest_size", {"", ' ', kMaxConfigBytes - kGood.size(), kGood}},
      {"one_byte_too_large", {"", ' ', kMaxConfigBytes - kGood.size() + 1, kGood}},
      {"endless_blanks_after_the_value", {kGood, ' ', kEndless}},
      {"one_byte_reads_largest_size", {"", ' ', kMaxConfigBytes - kGood.size(), kGood, 1}},
      {"one_byte_reads_one_byte_too_large",
       {"", ' ', kMaxConfigBytes - kGood.size() + 1, kGood, 1}},
      {"odd_sized_reads_four_times_the_bound", {"", ' ', 4 * kMaxConfigBytes, kGood, 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratedInput plain_input = c.input;
    GeneratedInput input = c.input;
    const Ending plain = EndingOf([&](json& document) {
      std::istream in(&plain_input);
      Quillomarvence::ParseConfig(in, document);
    });
    ConfigReadReport report;
    const Ending reported = EndingOf([&](json& document) {
      std::istream in(&input);
      ParseConfigWithReport(in, document, report);
    });
    ExpectSameEnding(reported, plain);
    EXPECT_LE(input.produced(), kMaxConfigBytes + 2 * 4096);
    EXPECT_LE(report.text.size(), kMaxConfigBytes);
    // Each value read lies before blanks up to the bound.
    EXPECT_EQ(report.trailing_offset,
              plain.error.empty() ? std::optional<std::size_t>(kMaxConfigBytes) : std::nullopt);
  }
}

}  // namespace
}  // namespace level_preview
