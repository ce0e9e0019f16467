// levels.json: what each text or file yields, or which failure it ends in and what that leaves.
#include "core/config_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/level_parameters.h"
#include "sim/host/host.h"
#include "support/file_access.h"
#include "support/generated_input.h"
#include "support/server_process.h"

namespace Quillomarvence {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using qm_test::GeneratedInput;
using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Matcher;
using testing::SizeIs;
using testing::StartsWith;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::size_t kMillion = 1'000'000;

const std::string kCannotOpenText = "Can't open levels.json";
const std::string kTooLarge = "levels.json is larger than 1048576 bytes";
const std::string kTooDeep = "levels.json nests deeper than 512 levels";

// Values in force before each case, so a case sees exactly which fields a failure changed.
constexpr LevelParameterSet kBefore{7.0f, 7, 7};

// How reading and applying ended: which kind of exception, so also which step threw it.
enum class Failure {
  kNone,
  kRefused,  // std::runtime_error from reading: cannot open, too large, too deep
  kParse,    // json::parse_error from reading
  kRange,    // json::out_of_range from reading
  kType,     // json::type_error from applying
};

struct Outcome {
  Failure failure = Failure::kNone;
  bool while_reading = false;
  std::string text;
  std::string refusal;  // for a refusal, the text its exception type stands for
};

// The text each of the reader's refusal types stands for; empty for any other exception.
std::string RefusalTextOf(const std::exception& e) {
  if (dynamic_cast<const ConfigOpenError*>(&e)) return kCannotOpenText;
  if (dynamic_cast<const ConfigTooLarge*>(&e)) return kTooLarge;
  if (dynamic_cast<const ConfigTooDeep*>(&e)) return kTooDeep;
  return "";
}

// Runs `read`, then `apply` when reading succeeded, and reports how that ended.
Outcome ReadThenApply(const std::function<void()>& read, const std::function<void()>& apply) {
  Outcome outcome;
  bool reading = true;
  auto fail = [&](Failure failure, const std::exception& e) {
    outcome = {failure, reading, e.what(), ""};
  };
  try {
    read();
    reading = false;
    apply();
  } catch (const json::parse_error& e) {
    fail(Failure::kParse, e);
  } catch (const json::out_of_range& e) {
    fail(Failure::kRange, e);
  } catch (const json::type_error& e) {
    fail(Failure::kType, e);
  } catch (const json::exception& e) {
    ADD_FAILURE() << "unexpected JSON library error: " << e.what();
  } catch (const std::runtime_error& e) {
    fail(Failure::kRefused, e);
    outcome.refusal = RefusalTextOf(e);
  }
  return outcome;
}

// What a case must end in.
struct Expected {
  LevelParameterSet values = kBefore;  // the parameters afterwards
  Failure failure = Failure::kNone;
  Matcher<const std::string&> text = testing::_;  // the exception's text
  std::optional<json> document = std::nullopt;    // the whole document afterwards
};
// (Without `document`, a failed read must leave a discarded document: no partial tree is kept.)

void CheckOutcome(const Outcome& outcome, const Expected& expected, const LevelParameterSet& values,
                  const json& document) {
  EXPECT_EQ(outcome.failure, expected.failure) << outcome.text;
  if (expected.failure != Failure::kNone) {
    // Only applying raises type errors; everything else comes from reading.
    EXPECT_EQ(outcome.while_reading, expected.failure != Failure::kType);
    EXPECT_THAT(outcome.text, expected.text);
  }
  // Each refusal has a type of its own, which says which one it is.
  if (expected.failure == Failure::kRefused) {
    EXPECT_EQ(outcome.refusal, outcome.text);
  }
  // Bitwise float equality: infinities and signed zeros must match exactly.
  EXPECT_EQ(values.Chance, expected.values.Chance);
  EXPECT_EQ(values.MinLevel, expected.values.MinLevel);
  EXPECT_EQ(values.MaxLevel, expected.values.MaxLevel);
  if (expected.document) {
    EXPECT_EQ(document, *expected.document);
  } else if (expected.failure != Failure::kNone && expected.failure != Failure::kType) {
    EXPECT_TRUE(document.is_discarded()) << document.type_name();
  }
}

// Watches a read as a tool does, keeping what it is shown.
class RecordingObserver final : public ConfigReadObserver {
 public:
  void Took(std::string_view bytes) override { taken.append(bytes); }
  void Key(const std::string& key, std::size_t /*depth*/, bool /*first*/,
           std::size_t /*consumed*/) override {
    keys.push_back(key);
  }
  void ParseFailed(std::size_t /*position*/, std::size_t /*token_size*/,
                   bool /*number_too_large*/) override {
    failed = true;
  }
  void TooDeep(std::size_t /*consumed*/) override { failed = true; }
  void Finished(std::size_t /*consumed*/) override { finished = true; }

  std::string taken;
  std::vector<std::string> keys;
  bool failed = false;
  bool finished = false;
};

// Watching a read changes nothing: `watched` ended as `plain` did, with the same values (bit for
// bit) and the same document; the observer saw the value finished exactly when it was read.
void ExpectSameOutcome(const Outcome& watched, const LevelParameterSet& watched_values,
                       const json& watched_document, const RecordingObserver& observer,
                       const Outcome& plain, const LevelParameterSet& values,
                       const json& document) {
  EXPECT_EQ(watched.failure, plain.failure);
  EXPECT_EQ(watched.while_reading, plain.while_reading);
  EXPECT_EQ(watched.text, plain.text);
  EXPECT_EQ(watched.refusal, plain.refusal);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(watched_values.Chance),
            std::bit_cast<std::uint32_t>(values.Chance));
  EXPECT_EQ(watched_values.MinLevel, values.MinLevel);
  EXPECT_EQ(watched_values.MaxLevel, values.MaxLevel);
  EXPECT_EQ(watched_document.is_discarded(), document.is_discarded());
  if (!document.is_discarded()) {
    EXPECT_EQ(watched_document, document);
  }
  const bool read = plain.failure == Failure::kNone || plain.failure == Failure::kType;
  EXPECT_EQ(observer.finished, read);
  EXPECT_LE(observer.taken.size(), kMaxConfigBytes);
}

// ApplyLevelParameters as the plugin runs it, on `document` in place of ConfigDocument and with
// `values` in force before; afterwards, also after a failure, `values` holds the values in force
// and `document` what ConfigDocument became.
void ApplyAsThePlugin(json& document, LevelParameterSet& values) {
  ConfigDocument = std::move(document);
  LevelParameters.Store(values);
  const auto take_back = [&] {
    document = std::move(ConfigDocument);
    ConfigDocument = nullptr;
    values = LevelParameters.Load();
  };
  try {
    ApplyLevelParameters();
  } catch (...) {
    take_back();
    throw;
  }
  take_back();
}

std::string Obj(const std::string& chance, const std::string& min, const std::string& max) {
  return R"({"Chance": )" + chance + R"(, "MinLevel": )" + min + R"(, "MaxLevel": )" + max + "}";
}

std::string NestedArrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

std::string NestedObjects(std::size_t depth) {
  std::string bytes;
  bytes.reserve(depth * 6 + 2);
  for (std::size_t i = 0; i < depth; ++i) bytes += R"({"a":)";
  bytes += "0";
  bytes.append(depth, '}');
  return bytes;
}

const std::string kGood = R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})";
const std::string kParseErrorAt = "[json.exception.parse_error.101] parse error at ";
const std::string kEndOfInput =
    "syntax error - unexpected end of input; expected '[', '{', or a literal";
const std::string kEmptyInputError = kParseErrorAt + "1: " + kEndOfInput;
std::string Blanks(std::size_t count) { return std::string(count, ' '); }

// The text of an invalid literal found at `position`, the library quoting `quote` as last read.
std::string InvalidLiteral(std::size_t position, const std::string& quote,
                           const std::string& after = "") {
  return kParseErrorAt + std::to_string(position) +
         ": syntax error - invalid literal; last read: '" + quote + "'" + after;
}

// The same for a line feed inside a string.
std::string UnescapedLineFeed(std::size_t position, const std::string& quote) {
  return kParseErrorAt + std::to_string(position) +
         ": syntax error - invalid string: control character U+000A (LF) must be escaped to "
         "\\u000A or \\n; last read: '" +
         quote + "'";
}

const std::string kNotANumber = "[json.exception.type_error.302] type must be number, but is ";
const std::string kNoOperator = "[json.exception.type_error.305] cannot use operator[] with ";

// kGood after `blanks` blanks, or followed by them.
std::string AfterBlanks(std::size_t blanks) { return std::string(blanks, ' ') + kGood; }
std::string BeforeBlanks(std::size_t blanks) { return kGood + std::string(blanks, ' '); }

// kGood with one more member, "Deep", holding `value`.
std::string WithDeepMember(const std::string& value) {
  return kGood.substr(0, kGood.size() - 1) + R"(, "Deep": )" + value + "}";
}

Matcher<const std::string&> ParseErrorWith(const std::string& part) {
  return AllOf(StartsWith(kParseErrorAt), HasSubstr(part));
}

// ---- Texts: ParseConfig on a string, then ApplyLevelParameters on what it read ----

// A case's bytes: written out, or made by a function when the case runs (MadeWhenRun), for those
// of a megabyte or more. Every test runs in a process of its own, and the cases are all made at
// each start of the program: made there, these would take most of every test's time.
class CaseBytes {
 public:
  CaseBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  CaseBytes(const char* bytes) : bytes_(bytes) {}
  static CaseBytes MadeWhenRun(std::string (*make)()) {
    CaseBytes bytes("");
    bytes.make_ = make;
    return bytes;
  }
  std::string get() const { return make_ != nullptr ? make_() : bytes_; }

 private:
  std::string bytes_;
  std::string (*make_)() = nullptr;
};

struct TextCase {
  const char* name;
  CaseBytes bytes;
  Expected expected;
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class config_reader_text_test : public testing::TestWithParam<TextCase> {};

TEST_P(config_reader_text_test, yields_values_or_the_documented_failure) {
  const TextCase& c = GetParam();
  const std::string bytes = c.bytes.get();
  json document;
  LevelParameterSet values = kBefore;
  const Outcome outcome = ReadThenApply(
      [&] {
        std::istringstream in(bytes);
        ParseConfig(in, document);
      },
      [&] { ApplyAsThePlugin(document, values); });
  CheckOutcome(outcome, c.expected, values, document);

  json watched_document;
  LevelParameterSet watched_values = kBefore;
  RecordingObserver observer;
  const Outcome watched = ReadThenApply(
      [&] {
        std::istringstream in(bytes);
        ParseConfig(in, watched_document, observer);
      },
      [&] { ApplyAsThePlugin(watched_document, watched_values); });
  ExpectSameOutcome(watched, watched_values, watched_document, observer, outcome, values, document);
  EXPECT_TRUE(std::string_view(bytes).starts_with(observer.taken));
}

const auto kCaseName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(
    Conversions, config_reader_text_test,
    testing::Values(
        TextCase{"plain",
                 R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150, "Note": "x"})",
                 {{0.5f, 30, 150}}},
        TextCase{"truncate_toward_zero", Obj("1", "12.9", "-3.7"), {{1.0f, 12, -3}}},
        TextCase{"booleans", Obj("true", "false", "true"), {{1.0f, 0, 1}}},
        TextCase{"low_32_bits", Obj("0", "4294967301", "2147483648"), {{0.0f, 5, kMin32}}},
        TextCase{"negative_low_bits",
                 Obj("-0.0", "-2147483649", "-4294967296"),
                 {{-0.0f, 2147483647, 0}}},
        TextCase{
            "float_out_of_int_range", Obj("0", "1e10", "-2147483649.0"), {{0.0f, kMin32, kMin32}}},
        TextCase{"float_just_outside_int_range",
                 Obj("0", "2147483648.0", "-2147483649.0"),
                 {{0.0f, kMin32, kMin32}}},
        TextCase{"int32_edges_as_integers",
                 Obj("0", "2147483647", "-2147483648"),
                 {{0.0f, 2147483647, kMin32}}},
        TextCase{"float_edges_of_int_range",
                 Obj("0", "2147483647.9", "-2147483648.9"),
                 {{0.0f, 2147483647, kMin32}}},
        TextCase{"beyond_64_bits_is_double",
                 Obj("18446744073709551616", "18446744073709551616", "-9223372036854775809"),
                 {{1.8446744e19f, kMin32, kMin32}}},
        TextCase{"float_overflow_to_infinity", Obj("1e39", "1", "2"), {{kInf, 1, 2}}},
        TextCase{"negative_float_overflow", Obj("-3.5e38", "1", "2"), {{-kInf, 1, 2}}},
        TextCase{"largest_float_kept",
                 Obj("3.4028234663852886e38", "1", "2"),
                 {{std::numeric_limits<float>::max(), 1, 2}}},
        TextCase{"just_below_halfway_to_overflow",
                 Obj("3.4028235677973362e38", "1", "2"),
                 {{std::numeric_limits<float>::max(), 1, 2}}},
        TextCase{"negative_just_below_halfway_to_overflow",
                 Obj("-3.4028235677973362e38", "1", "2"),
                 {{-std::numeric_limits<float>::max(), 1, 2}}},
        TextCase{"halfway_to_overflow_is_infinity",
                 Obj("3.4028235677973366e38", "1", "2"),
                 {{kInf, 1, 2}}},
        TextCase{"rounds_to_nearest_float", Obj("0.1", "1", "2"), {{0.1f, 1, 2}}},
        TextCase{"underflow_to_zero", Obj("1e-50", "1", "2"), {{0.0f, 1, 2}}}),
    kCaseName);

INSTANTIATE_TEST_SUITE_P(
    ReaderParticulars, config_reader_text_test,
    testing::Values(
        TextCase{"first_duplicate_wins",
                 R"({"MinLevel": 10, "Chance": 0.5, "MaxLevel": 9, "MinLevel": 20})",
                 {{0.5f, 10, 9}}},
        // Only the repeated key's own value is dropped: the members after it are kept.
        TextCase{"members_after_a_dropped_duplicate_kept",
                 R"({"MaxLevel": 1, "MaxLevel": 2, "Chance": 0.5, "MinLevel": 30})",
                 {{0.5f, 30, 1}}},
        TextCase{"members_after_a_dropped_nested_duplicate_kept",
                 R"({"MaxLevel": 1, "MaxLevel": {"a": [2]}, "Chance": 0.5, "MinLevel": 30})",
                 {{0.5f, 30, 1}}},
        TextCase{
            "nested_duplicate_dropped",
            R"({"Chance": 0.25, "MinLevel": 1, "MaxLevel": 2, "Chance": {"a": [1, {"Chance": 3}], "b": {}}})",
            {{0.25f, 1, 2}}},
        TextCase{"duplicate_still_validated",
                 R"({"Chance": 0.25, "MinLevel": 1, "MaxLevel": 2, "Chance": [1,]})",
                 {kBefore, Failure::kParse}},
        TextCase{"trailing_object_ignored",
                 Obj("0.5", "1", "2") + R"( {"Chance": 0.9})",
                 {{0.5f, 1, 2}}},
        TextCase{
            "trailing_garbage_ignored", Obj("0.5", "1", "2") + " ]]] not json", {{0.5f, 1, 2}}},
        TextCase{"byte_order_mark_skipped", "\xEF\xBB\xBF" + Obj("0.5", "1", "2"), {{0.5f, 1, 2}}},
        TextCase{"broken_byte_order_mark",
                 "\xEF\xBB" + Obj("0.5", "1", "2"),
                 {kBefore, Failure::kParse}},
        TextCase{"lone_ef_byte", "\xEF" + Obj("0.5", "1", "2"), {kBefore, Failure::kParse}},
        TextCase{"zero_byte_ends_input",
                 Obj("0.5", "1", "2") + std::string(1, '\0') + "{",
                 {{0.5f, 1, 2}}},
        TextCase{"zero_byte_first",
                 std::string(1, '\0') + Obj("0.5", "1", "2"),
                 {kBefore, Failure::kParse, kEmptyInputError}},
        // A file whose tail the file system filled with zeros after a crash.
        TextCase{"zero_filled_tail",
                 R"({"Chance": 0.5, )" + std::string(4096, '\0'),
                 {kBefore, Failure::kParse, ParseErrorWith("unexpected end of input")}},
        TextCase{"case_sensitive_keys",
                 R"({"chance": 0.5, "MinLevel": 1, "MaxLevel": 2})",
                 {kBefore, Failure::kType, kNotANumber + "null"}},
        // An escaped zero is part of the key: "Chance\0" is another member than "Chance".
        TextCase{"escaped_nul_in_key",
                 R"({"Chance\u0000": 9, "Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})",
                 {{0.5f, 30, 150},
                  Failure::kNone,
                  testing::_,
                  json{{std::string("Chance\0", 7), 9},
                       {"Chance", 0.5},
                       {"MinLevel", 30},
                       {"MaxLevel", 150}}}}),
    kCaseName);

// The size is checked first, on all that remains in the stream; the depth as the text is read.
INSTANTIATE_TEST_SUITE_P(
    Bounds, config_reader_text_test,
    testing::Values(
        TextCase{"largest_size",
                 CaseBytes::MadeWhenRun([] { return AfterBlanks(kMaxConfigBytes - kGood.size()); }),
                 {{0.5f, 30, 150}}},
        TextCase{
            "one_byte_too_large",
            CaseBytes::MadeWhenRun([] { return AfterBlanks(kMaxConfigBytes - kGood.size() + 1); }),
            {kBefore, Failure::kRefused, kTooLarge}},
        TextCase{
            "largest_size_blanks_after_the_value",
            CaseBytes::MadeWhenRun([] { return BeforeBlanks(kMaxConfigBytes - kGood.size()); }),
            {{0.5f, 30, 150}}},
        // The parser would stop before the blanks, but the file as a whole is too large.
        TextCase{
            "one_byte_too_large_blanks_after_the_value",
            CaseBytes::MadeWhenRun([] { return BeforeBlanks(kMaxConfigBytes - kGood.size() + 1); }),
            {kBefore, Failure::kRefused, kTooLarge}},
        TextCase{"million_nested_arrays",
                 CaseBytes::MadeWhenRun([] { return NestedArrays(kMillion); }),
                 {kBefore, Failure::kRefused, kTooLarge}},
        TextCase{"million_nested_objects_in_a_member",
                 CaseBytes::MadeWhenRun([] { return WithDeepMember(NestedObjects(kMillion)); }),
                 {kBefore, Failure::kRefused, kTooLarge}},
        TextCase{"deepest_arrays",
                 NestedArrays(kMaxConfigDepth),
                 {kBefore, Failure::kType, kNoOperator + "array"}},
        TextCase{"arrays_one_level_too_deep",
                 NestedArrays(kMaxConfigDepth + 1),
                 {kBefore, Failure::kRefused, kTooDeep}},
        TextCase{"deepest_objects",
                 NestedObjects(kMaxConfigDepth),
                 {kBefore, Failure::kType, kNotANumber + "null"}},
        TextCase{"objects_one_level_too_deep",
                 NestedObjects(kMaxConfigDepth + 1),
                 {kBefore, Failure::kRefused, kTooDeep}},
        // The document's object is the first level.
        TextCase{
            "deepest_member", WithDeepMember(NestedArrays(kMaxConfigDepth - 1)), {{0.5f, 30, 150}}},
        TextCase{"member_one_level_too_deep",
                 WithDeepMember(NestedArrays(kMaxConfigDepth)),
                 {kBefore, Failure::kRefused, kTooDeep}},
        TextCase{"dropped_duplicate_one_level_too_deep",
                 kGood.substr(0, kGood.size() - 1) + R"(, "Chance": )" +
                     NestedArrays(kMaxConfigDepth) + "}",
                 {kBefore, Failure::kRefused, kTooDeep}},
        // Within the size, unclosed brackets are refused at the first level too many.
        TextCase{"million_unclosed_arrays",
                 CaseBytes::MadeWhenRun([] { return std::string(kMillion, '['); }),
                 {kBefore, Failure::kRefused, kTooDeep}},
        TextCase{"syntax_error_before_the_depth",
                 std::string(10, '[') + "}" + std::string(1000, '['),
                 {kBefore, Failure::kParse, ParseErrorWith("11: syntax error - unexpected '}'")}}),
    kCaseName);

INSTANTIATE_TEST_SUITE_P(
    Failures, config_reader_text_test,
    testing::Values(
        TextCase{"empty", "", {kBefore, Failure::kParse, kEmptyInputError}},
        TextCase{"whitespace_only", " \n\t ", {kBefore, Failure::kParse}},
        TextCase{"number_overflow",
                 Obj("1e400", "1", "2"),
                 {kBefore, Failure::kRange,
                  "[json.exception.out_of_range.406] number overflow parsing '1e400'"}},
        TextCase{"comment", "// x\n" + Obj("1", "1", "2"), {kBefore, Failure::kParse}},
        TextCase{"trailing_comma",
                 R"({"Chance": 1, "MinLevel": 1, "MaxLevel": 2,})",
                 {kBefore, Failure::kParse}},
        TextCase{"single_quotes", R"({'Chance': 1})", {kBefore, Failure::kParse}},
        TextCase{"unquoted_key", R"({Chance: 1})", {kBefore, Failure::kParse}},
        TextCase{"leading_plus", Obj("+1", "1", "2"), {kBefore, Failure::kParse}},
        TextCase{"leading_zero", Obj("01", "1", "2"), {kBefore, Failure::kParse}},
        TextCase{
            "position_is_a_count_of_characters",
            "{\"Chance\": 0.5,\n \"MinLevel\": }",
            {kBefore, Failure::kParse,
             kParseErrorAt + "30: syntax error - unexpected '}'; expected '[', '{', or a literal"}},
        // The library quotes everything read since the last token; only the end of a long quote is
        // kept.
        TextCase{
            "long_last_read_keeps_its_end",
            R"({"Chance": )" + std::string(100000, '\n') + "x}",
            {kBefore, Failure::kParse,
             AllOf(SizeIs(testing::Lt(400u)),
                   StartsWith(kParseErrorAt +
                              "100012: syntax error - invalid literal; last read: '...<U+000A>"),
                   EndsWith("<U+000A>x'"))}},
        // Where the kept end of a long quote starts: 120 bytes before its closing quote, moved on
        // past a cut UTF-8 character or <U+000A> escape.
        TextCase{
            "last_read_of_120_bytes_stays_whole",
            R"({"Chance": )" + Blanks(109) + "x}",
            {kBefore, Failure::kParse, InvalidLiteral(121, "\"Chance\": " + Blanks(109) + "x")}},
        TextCase{
            "last_read_of_121_bytes_keeps_120",
            R"({"Chance": )" + Blanks(110) + "x}",
            {kBefore, Failure::kParse, InvalidLiteral(122, "...Chance\": " + Blanks(110) + "x")}},
        TextCase{
            "last_read_cut_at_an_escape_keeps_it",
            R"({"Chance": )" + std::string("\n") + Blanks(111) + "x}",
            {kBefore, Failure::kParse, InvalidLiteral(124, "...<U+000A>" + Blanks(111) + "x")}},
        TextCase{"last_read_cut_just_inside_an_escape",
                 R"({"Chance": )" + std::string("\n") + Blanks(112) + "x}",
                 {kBefore, Failure::kParse, InvalidLiteral(125, "..." + Blanks(112) + "x")}},
        TextCase{"last_read_cut_before_the_end_of_an_escape",
                 R"({"Chance": )" + std::string("\n") + Blanks(118) + "x}",
                 {kBefore, Failure::kParse, InvalidLiteral(131, "..." + Blanks(118) + "x")}},
        TextCase{"last_read_cut_at_a_utf8_lead_byte_keeps_it",
                 "{\"Note\": \"\xC3\xA9" + std::string(110, 'a') + "\n",
                 {kBefore, Failure::kParse,
                  UnescapedLineFeed(123, "...\xC3\xA9" + std::string(110, 'a') + "<U+000A>")}},
        TextCase{"last_read_cut_inside_a_utf8_character",
                 "{\"Note\": \"\xC3\xA9" + std::string(111, 'a') + "\n",
                 {kBefore, Failure::kParse,
                  UnescapedLineFeed(124, "..." + std::string(111, 'a') + "<U+000A>")}},
        TextCase{"last_read_cut_inside_a_three_byte_character",
                 "{\"Note\": \"\xE2\x82\xAC" + std::string(110, 'a') + "\n",
                 {kBefore, Failure::kParse,
                  UnescapedLineFeed(124, "..." + std::string(110, 'a') + "<U+000A>")}},
        // A quote followed by what the parser expected.
        TextCase{"last_read_before_expected",
                 "{" + Blanks(119) + "x}",
                 {kBefore, Failure::kParse,
                  InvalidLiteral(121, "..." + Blanks(119) + "x", "; expected string literal")}},
        TextCase{"last_read_before_an_expected_token_in_quotes",
                 "{\"a\": 1" + Blanks(119) + "x}",
                 {kBefore, Failure::kParse,
                  InvalidLiteral(127, "..." + Blanks(119) + "x", "; expected '}'")}},
        // A quote that itself holds "'; expected ": only a whole known suffix ends it early.
        TextCase{
            "last_read_holding_the_words_of_an_expected_token",
            "{\"Note\": \"" + std::string(100, '[') + "'; expected " + std::string(20, '[') + "\n",
            {kBefore, Failure::kParse,
             UnescapedLineFeed(143, "..." + std::string(80, '[') + "'; expected " +
                                        std::string(20, '[') + "<U+000A>")}},
        TextCase{"short_last_read_stays_whole",
                 R"({"Chance": tru})",
                 {kBefore, Failure::kParse, HasSubstr(R"(last read: '"Chance": tru}')")}},
        TextCase{"invalid_utf8_byte_in_ignored_string",
                 R"({"Note": "caf)"
                 "\xFF"
                 R"(", )" +
                     kGood.substr(1),
                 {kBefore, Failure::kParse, ParseErrorWith("ill-formed UTF-8 byte")}},
        TextCase{"overlong_utf8_in_key",
                 "{\"Chance\xC0\xAF\": 0.5}",
                 {kBefore, Failure::kParse, ParseErrorWith("ill-formed UTF-8 byte")}},
        TextCase{"utf8_encoded_surrogate",
                 "{\"Note\": \"\xED\xA0\x80\", \"Chance\": 0.5}",
                 {kBefore, Failure::kParse, ParseErrorWith("ill-formed UTF-8 byte")}},
        TextCase{"utf8_sequence_cut_short",
                 "{\"Note\": \"\xE2\x82\"}",
                 {kBefore, Failure::kParse, ParseErrorWith("ill-formed UTF-8 byte")}},
        TextCase{"escaped_lone_surrogate",
                 R"({"Note": "\ud800", "Chance": 0.5})",
                 {kBefore, Failure::kParse,
                  ParseErrorWith("surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF")}},
        TextCase{"raw_nul_in_key",
                 std::string("{\"Chance\0\": 0.5}", 16),
                 {kBefore, Failure::kParse,
                  ParseErrorWith("control character U+0000 (NUL) must be escaped to \\u0000")}},
        // A missing key is added to the document with a null value; a null document becomes an
        // object.
        TextCase{
            "null_document",
            "null",
            {kBefore, Failure::kType, kNotANumber + "null", json::parse(R"({"Chance": null})")}},
        TextCase{"array_document", "[1, 2]", {kBefore, Failure::kType, kNoOperator + "array"}},
        TextCase{
            "string_document", R"("levels")", {kBefore, Failure::kType, kNoOperator + "string"}},
        TextCase{"number_document", "42", {kBefore, Failure::kType, kNoOperator + "number"}},
        TextCase{"boolean_document", "true", {kBefore, Failure::kType, kNoOperator + "boolean"}},
        TextCase{"chance_is_string",
                 Obj(R"("0.5")", "1", "2"),
                 {kBefore, Failure::kType, kNotANumber + "string"}},
        TextCase{"min_is_string_after_chance",
                 Obj("0.5", R"("30")", "2"),
                 {{0.5f, 7, 7}, Failure::kType, kNotANumber + "string"}},
        TextCase{"max_is_object",
                 Obj("0.5", "3", "{}"),
                 {{0.5f, 3, 7}, Failure::kType, kNotANumber + "object"}},
        TextCase{"max_is_array",
                 Obj("0.5", "3", "[150]"),
                 {{0.5f, 3, 7}, Failure::kType, kNotANumber + "array"}},
        TextCase{"max_is_null",
                 Obj("0.5", "3", "null"),
                 {{0.5f, 3, 7}, Failure::kType, kNotANumber + "null"}},
        TextCase{"max_missing",
                 R"({"Chance": 1, "MinLevel": 2})",
                 {{1.0f, 2, 7},
                  Failure::kType,
                  kNotANumber + "null",
                  json::parse(R"({"Chance": 1, "MinLevel": 2, "MaxLevel": null})")}}),
    kCaseName);

TEST(config_reader_test, failures_are_the_json_library_kinds_and_std_exceptions) {
  json document;
  std::istringstream empty("");
  try {
    ParseConfig(empty, document);
    FAIL() << "an empty text was read";
  } catch (const std::exception& e) {
    const auto* library = dynamic_cast<const json::exception*>(&e);
    ASSERT_NE(library, nullptr) << e.what();
    EXPECT_EQ(library->id, 101);
    EXPECT_EQ(std::string(e.what()), kEmptyInputError);
  }
}

// Without a size to check, the parser reads at most the bound's worth of bytes.
TEST(config_reader_test, streams_without_a_size_are_cut_at_the_bound) {
  constexpr std::size_t kEndless = GeneratedInput::kEndless;
  struct StreamCase {
    const char* name;
    GeneratedInput input;
    Expected expected;
  };
  StreamCase cases[] = {
      {"endless_blanks", {"", ' ', kEndless}, {kBefore, Failure::kRefused, kTooLarge}},
      {"endless_brackets", {"", '[', kEndless}, {kBefore, Failure::kRefused, kTooDeep}},
      {"endless_string_member",
       {R"({"Note": ")", 'x', kEndless},
       {kBefore, Failure::kRefused, kTooLarge}},
      {"largest_size", {"", ' ', kMaxConfigBytes - kGood.size(), kGood}, {{0.5f, 30, 150}}},
      {"one_byte_too_large",
       {"", ' ', kMaxConfigBytes - kGood.size() + 1, kGood},
       {kBefore, Failure::kRefused, kTooLarge}},
      // Only what the parser reads counts: it stops after the value.
      {"endless_blanks_after_the_value", {kGood, ' ', kEndless}, {{0.5f, 30, 150}}},
      // Short reads: every byte counts once, and the bound is met exactly by reads of any size.
      {"one_byte_reads_largest_size",
       {"", ' ', kMaxConfigBytes - kGood.size(), kGood, 1},
       {{0.5f, 30, 150}}},
      {"one_byte_reads_one_byte_too_large",
       {"", ' ', kMaxConfigBytes - kGood.size() + 1, kGood, 1},
       {kBefore, Failure::kRefused, kTooLarge}},
      {"odd_sized_reads_four_times_the_bound",
       {"", ' ', 4 * kMaxConfigBytes, kGood, 1000},
       {kBefore, Failure::kRefused, kTooLarge}},
  };
  for (StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    GeneratedInput again = c.input;  // nothing has been read from either yet
    std::istream in(&c.input);
    json document;
    LevelParameterSet values = kBefore;
    const Outcome outcome = ReadThenApply([&] { ParseConfig(in, document); },
                                          [&] { ApplyAsThePlugin(document, values); });
    CheckOutcome(outcome, c.expected, values, document);
    // A stream is read ahead by at most one block beyond the bound.
    EXPECT_LE(c.input.produced(), kMaxConfigBytes + 2 * 4096);

    // Watched, the same.
    std::istream in_again(&again);
    json watched_document;
    LevelParameterSet watched_values = kBefore;
    RecordingObserver observer;
    const Outcome watched =
        ReadThenApply([&] { ParseConfig(in_again, watched_document, observer); },
                      [&] { ApplyAsThePlugin(watched_document, watched_values); });
    ExpectSameOutcome(watched, watched_values, watched_document, observer, outcome, values,
                      document);
    EXPECT_LE(again.produced(), kMaxConfigBytes + 2 * 4096);
  }
}

// ---- Files: ReadConfigFile in the host's current directory, then ApplyLevelParameters ----

struct FileCase {
  const char* name;
  std::function<void(const fs::path& config)> make;  // leaves levels.json at `config`
  Expected expected;
  bool unreadable = false;  // the file's permissions are taken away after `make`
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

auto Bytes(CaseBytes bytes) {
  return [bytes = std::move(bytes)](const fs::path& config) { Write(config, bytes.get()); };
}

// `head` and then zeros up to `size` bytes, without writing them: a sparse file.
auto Sparse(std::string head, std::uintmax_t size) {
  return [head = std::move(head), size](const fs::path& config) {
    Write(config, head);
    fs::resize_file(config, size);
  };
}

// levels.json as a symbolic link to what `target` names for it; skips the case where the system
// makes no links.
auto Symlink(std::function<fs::path(const fs::path& config)> target) {
  return [target = std::move(target)](const fs::path& config) {
    if (!qm_test::SymlinksAvailable()) GTEST_SKIP() << "no symbolic links here";
    fs::create_symlink(target(config), config);
  };
}

constexpr std::uintmax_t kGibibyte = std::uintmax_t{1} << 30;

// A server folder of the test's own, whose path the host reports as its current directory.
class config_reader_file_test : public testing::TestWithParam<FileCase> {
 protected:
  sim::Host host_;
  void SetUp() override {
    root_ = qm_test::MakeTempDir("qm-config-");
    fs::create_directories(root_ / "ArkApi/Plugins/Quillomarvence");
    host_.SetCurrentDir(root_.string());
  }
  void TearDown() override {
    ConfigDocument = nullptr;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path config() const { return root_ / "ArkApi/Plugins/Quillomarvence/levels.json"; }

  // The superuser reads any file, so the read runs in a child that has become an ordinary user
  // (nobody); the folders on the way are opened to it, only the file itself stays closed.
  void ExpectRefusedToNobody(const std::string& text) {
    const int status = qm_test::RunAsOrdinaryUser(config().parent_path(), root_, [&] {
      try {
        ReadConfigFile();
      } catch (const std::runtime_error& e) {
        return text == e.what() ? 0 : 2;
      } catch (...) {
        return 2;
      }
      return 1;
    });
    EXPECT_EQ(status, 0) << "1: the file was read, 2: another failure, 3: could not drop to nobody";
  }

 private:
  fs::path root_;
};

TEST_P(config_reader_file_test, reads_correctly_or_fails_clearly) {
  const FileCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(c.make(config()));
  if (IsSkipped()) return;
  if (c.unreadable) {
    if (!qm_test::MakeUnreadable(config())) GTEST_SKIP() << "no way to make a file unreadable here";
    if (qm_test::ReadsAnyFile()) {
      ExpectRefusedToNobody(kCannotOpenText);
      return;
    }
  }
  LevelParameters.Store(kBefore);
  const json marker = {{"previous", true}};
  ConfigDocument = marker;
  const Outcome outcome = ReadThenApply([] { ReadConfigFile(); }, [] { ApplyLevelParameters(); });
  CheckOutcome(outcome, c.expected, LevelParameters.Load(), ConfigDocument);
  const LevelParameterSet values = LevelParameters.Load();
  const json document = ConfigDocument;

  // Watched, opened and parsed as ReadConfigFile does, the same.
  json watched_document = marker;
  LevelParameterSet watched_values = kBefore;
  RecordingObserver observer;
  bool opened = false;
  const Outcome watched = ReadThenApply(
      [&] {
        std::ifstream stream = OpenConfigFile(config().string());
        opened = true;
        ParseConfig(stream, watched_document, observer);
      },
      [&] { ApplyAsThePlugin(watched_document, watched_values); });
  ExpectSameOutcome(watched, watched_values, watched_document, observer, outcome, values, document);
  EXPECT_EQ(opened, outcome.text != kCannotOpenText);
}

// A file that cannot be opened leaves the previous document alone.
const Expected kCannotOpen{kBefore, Failure::kRefused, kCannotOpenText, json{{"previous", true}}};

INSTANTIATE_TEST_SUITE_P(
    Files, config_reader_file_test,
    testing::Values(
        FileCase{"sample", Bytes(kGood), {{0.5f, 30, 150}}},
        FileCase{"empty", Bytes(""), {kBefore, Failure::kParse, kEmptyInputError}},
        FileCase{"missing", [](const fs::path&) {}, kCannotOpen},
        FileCase{"directory", [](const fs::path& config) { fs::create_directory(config); },
                 kCannotOpen},
        FileCase{"unreadable", Bytes(kGood), kCannotOpen, true},
        // Unopenable for every user, the superuser included.
        FileCase{"symlink_to_itself", Symlink([](const fs::path& config) { return config; }),
                 kCannotOpen},
        // Reading stops at the first zero byte, so an endless file of them is no endless read.
        FileCase{"symlink_to_endless_zeros",
                 Symlink([](const fs::path&) { return fs::path("/dev/zero"); }),
                 {kBefore, Failure::kParse, kEmptyInputError}},
        // The file's size decides before anything is read: read from its start, each of these
        // would end in a syntax error.
        FileCase{"largest_size",
                 Bytes(CaseBytes::MadeWhenRun([] {
                   return BeforeBlanks(kMaxConfigBytes - kGood.size());
                 })),
                 {{0.5f, 30, 150}}},
        FileCase{"one_byte_too_large",
                 Bytes(CaseBytes::MadeWhenRun([] {
                   return BeforeBlanks(kMaxConfigBytes - kGood.size() + 1);
                 })),
                 {kBefore, Failure::kRefused, kTooLarge}},
        FileCase{
            "blanks_one_byte_too_large",
            Bytes(CaseBytes::MadeWhenRun([] { return std::string(kMaxConfigBytes + 1, ' '); })),
            {kBefore, Failure::kRefused, kTooLarge}},
        FileCase{
            "gibibyte_of_zeros", Sparse("", kGibibyte), {kBefore, Failure::kRefused, kTooLarge}},
        FileCase{"gibibyte_starting_with_brackets",
                 Sparse("[[[[", kGibibyte),
                 {kBefore, Failure::kRefused, kTooLarge}},
        FileCase{"gibibyte_string_member",
                 Sparse(R"({"Note": ")", kGibibyte),
                 {kBefore, Failure::kRefused, kTooLarge}}),
    kCaseName);

}  // namespace
}  // namespace Quillomarvence
