// levels.json: what each file yields, or which exception it raises and what it leaves changed.
#include "core/config_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/level_parameters.h"

namespace Quillomarvence {
namespace {

using json = nlohmann::json;

// Expected for Chance values that fit a double but round past the largest float, such as 1e39.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Expected in two different situations: a floating-point level outside the 32-bit range, such as
// 1e10, and the integer 2147483648, whose low 32 bits are exactly this value.
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

// Values in force before each case, so a test sees exactly which fields a failure changed.
constexpr LevelParameterSet kBefore{7.0f, 7, 7};

// One value per JSON library exception class that ReadAndApply catches. An exception of another
// kind passes through it and fails the test as uncaught.
enum class Failure { kNone, kParse, kRange, kType };

// An aggregate whose last three members have defaults, so a row that succeeds gives just name,
// bytes and expected values. The name becomes part of the test's name, so it must be unique within
// its table and hold only letters, digits and underscores.
struct ConfigCase {
  const char* name;
  // A std::string rather than a C string, so that a row can hold zero bytes. Such a byte has to be
  // added as std::string(1, '\0'), because a plain literal would be cut off at it.
  std::string bytes;
  LevelParameterSet expected;   // LevelParameters afterwards
  Failure failure = Failure::kNone;
  bool fails_on_read = false;   // the failure comes from reading, not from applying
  std::string error = {};       // exact text; empty: only the kind is checked
};

// Reads and applies `bytes` as the plugin does, reporting the failure (if any) by kind.
Failure ReadAndApply(const std::string& bytes, bool& failed_on_read, std::string& text) {
  // Set before the read and cleared once ParseConfig has returned, so in the handlers it tells
  // which of the two steps threw. After a success it is false.
  failed_on_read = true;
  try {
    std::istringstream in(bytes);
    ParseConfig(in, ConfigDocument);
    failed_on_read = false;
    ApplyLevelParameters();
    return Failure::kNone;
  } catch (const json::parse_error& e) {
    // Written only on failure; after a success `text` still holds what the caller put there.
    text = e.what();
    return Failure::kParse;
  } catch (const json::out_of_range& e) {
    text = e.what();
    return Failure::kRange;
  } catch (const json::type_error& e) {
    text = e.what();
    return Failure::kType;
  }
}

// The arguments are pasted in as raw JSON, so a string value must bring its own quotes: Obj("0.5",
// R"("30")", "2") gives {"Chance": 0.5, "MinLevel": "30", "MaxLevel": 2}. This also lets a row
// pass malformed numbers such as 01 or +1.
std::string Obj(const std::string& chance, const std::string& min, const std::string& max) {
  return R"({"Chance": )" + chance + R"(, "MinLevel": )" + min + R"(, "MaxLevel": )" + max + "}";
}

// Shared by the inputs that hold nothing to parse: an empty one and one that starts with a zero
// byte. Positions count from 1, hence "at 1".
const std::string kEmptyInputError =
    "[json.exception.parse_error.101] parse error at 1: syntax error - unexpected end of input; "
    "expected '[', '{', or a literal";

// Holds no state of its own; the three tables below all run through the single test body that
// follows.
class ConfigTable : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigTable, yields_values_or_documented_failure) {
  const ConfigCase& c = GetParam();
  LevelParameters = kBefore;
  bool failed_on_read = false;
  std::string text;
  const Failure failure = ReadAndApply(c.bytes, failed_on_read, text);
  EXPECT_EQ(failure, c.failure) << text;
  if (c.failure != Failure::kNone) {
    // Tells a file that could not be parsed from one that parsed but held unusable values; only
    // the second kind can leave some parameters already replaced.
    EXPECT_EQ(failed_on_read, c.fails_on_read);
    if (!c.error.empty()) EXPECT_EQ(text, c.error);
  }
  // Bitwise float equality: infinities and signed values must match exactly.
  EXPECT_EQ(LevelParameters.Chance, c.expected.Chance);
  EXPECT_EQ(LevelParameters.MinLevel, c.expected.MinLevel);
  EXPECT_EQ(LevelParameters.MaxLevel, c.expected.MaxLevel);
}

// Integers keep their low 32 bits: 4294967301 is 2^32 + 5 and gives 5, and -2147483649 gives
// 2147483647. Floating-point numbers are cut toward zero, and outside the int range give kMin32;
// 2147483647.9 still fits because it is cut first. 18446744073709551616 is 2^64, too big for a
// 64-bit integer, so it is read as a double and gives kMin32 where the low-bits rule would give 0.
// For Chance, the tie halfway beyond the largest float rounds to infinity, while the double just
// below it rounds down.
INSTANTIATE_TEST_SUITE_P(
    Conversions, ConfigTable,
    testing::Values(
        ConfigCase{"plain", R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150, "Note": "x"})", {0.5f, 30, 150}},
        ConfigCase{"truncate_toward_zero", Obj("1", "12.9", "-3.7"), {1.0f, 12, -3}},
        ConfigCase{"booleans", Obj("true", "false", "true"), {1.0f, 0, 1}},
        ConfigCase{"low_32_bits", Obj("0", "4294967301", "2147483648"), {0.0f, 5, kMin32}},
        ConfigCase{"negative_low_bits", Obj("-0.0", "-2147483649", "-4294967296"), {-0.0f, 2147483647, 0}},
        ConfigCase{"float_out_of_int_range", Obj("0", "1e10", "-2147483649.0"), {0.0f, kMin32, kMin32}},
        ConfigCase{"float_edges_of_int_range", Obj("0", "2147483647.9", "-2147483648.9"),
                   {0.0f, 2147483647, kMin32}},
        ConfigCase{"beyond_64_bits_is_double", Obj("18446744073709551616", "18446744073709551616", "-9223372036854775809"),
                   {1.8446744e19f, kMin32, kMin32}},
        ConfigCase{"float_overflow_to_infinity", Obj("1e39", "1", "2"), {kInf, 1, 2}},
        ConfigCase{"negative_float_overflow", Obj("-3.5e38", "1", "2"), {-kInf, 1, 2}},
        ConfigCase{"largest_float_kept", Obj("3.4028234663852886e38", "1", "2"),
                   {std::numeric_limits<float>::max(), 1, 2}},
        ConfigCase{"just_below_halfway_to_overflow", Obj("3.4028235677973362e38", "1", "2"),
                   {std::numeric_limits<float>::max(), 1, 2}},
        ConfigCase{"halfway_to_overflow_is_infinity", Obj("3.4028235677973366e38", "1", "2"), {kInf, 1, 2}},
        ConfigCase{"rounds_to_nearest_float", Obj("0.1", "1", "2"), {0.1f, 1, 2}},
        ConfigCase{"underflow_to_zero", Obj("1e-50", "1", "2"), {0.0f, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// A repeated key keeps its first value, so MinLevel stays 10 and not 20, but the dropped value
// must still be valid JSON: [1,] fails the whole read. Reading ends with the first complete value,
// so text after it is not looked at. A byte order mark is skipped only when whole. With "chance"
// in lower case the lookup of "Chance" finds null, and since that is the first field applied,
// nothing changes.
INSTANTIATE_TEST_SUITE_P(
    ReaderParticulars, ConfigTable,
    testing::Values(
        ConfigCase{"first_duplicate_wins", R"({"MinLevel": 10, "Chance": 0.5, "MaxLevel": 9, "MinLevel": 20})", {0.5f, 10, 9}},
        ConfigCase{"nested_duplicate_dropped",
                   R"({"Chance": 0.25, "MinLevel": 1, "MaxLevel": 2, "Chance": {"a": [1, {"Chance": 3}], "b": {}}})",
                   {0.25f, 1, 2}},
        ConfigCase{"duplicate_still_validated", R"({"Chance": 0.25, "MinLevel": 1, "MaxLevel": 2, "Chance": [1,]})",
                   kBefore, Failure::kParse, true},
        ConfigCase{"trailing_object_ignored", Obj("0.5", "1", "2") + R"( {"Chance": 0.9})", {0.5f, 1, 2}},
        ConfigCase{"trailing_garbage_ignored", Obj("0.5", "1", "2") + " ]]] not json", {0.5f, 1, 2}},
        ConfigCase{"byte_order_mark_skipped", "\xEF\xBB\xBF" + Obj("0.5", "1", "2"), {0.5f, 1, 2}},
        ConfigCase{"broken_byte_order_mark", "\xEF\xBB" + Obj("0.5", "1", "2"), kBefore, Failure::kParse, true},
        ConfigCase{"lone_ef_byte", "\xEF" + Obj("0.5", "1", "2"), kBefore, Failure::kParse, true},
        ConfigCase{"zero_byte_ends_input", Obj("0.5", "1", "2") + std::string(1, '\0') + "{", {0.5f, 1, 2}},
        ConfigCase{"zero_byte_first", std::string(1, '\0') + Obj("0.5", "1", "2"), kBefore, Failure::kParse, true,
                   kEmptyInputError},
        ConfigCase{"case_sensitive_keys", R"({"chance": 0.5, "MinLevel": 1, "MaxLevel": 2})", kBefore, Failure::kType,
                   false, "[json.exception.type_error.302] type must be number, but is null"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows marked true fail in reading and leave all the parameters as they were. The others fail in
// applying, which goes Chance, MinLevel, MaxLevel and keeps what it has already stored: a bad
// MinLevel leaves {0.5, 7, 7}, a bad MaxLevel {0.5, 3, 7}. A null document gives error 302 and not
// 305, because looking up a key turns null into an object with a null member. 1e400 is too big
// even for a double, so it is an error and not infinity.
INSTANTIATE_TEST_SUITE_P(
    Failures, ConfigTable,
    testing::Values(
        ConfigCase{"empty_file", "", kBefore, Failure::kParse, true, kEmptyInputError},
        ConfigCase{"whitespace_only", " \n\t ", kBefore, Failure::kParse, true},
        ConfigCase{"number_overflow", Obj("1e400", "1", "2"), kBefore, Failure::kRange, true,
                   "[json.exception.out_of_range.406] number overflow parsing '1e400'"},
        ConfigCase{"comment", "// x\n" + Obj("1", "1", "2"), kBefore, Failure::kParse, true},
        ConfigCase{"trailing_comma", R"({"Chance": 1, "MinLevel": 1, "MaxLevel": 2,})", kBefore, Failure::kParse, true},
        ConfigCase{"single_quotes", R"({'Chance': 1})", kBefore, Failure::kParse, true},
        ConfigCase{"unquoted_key", R"({Chance: 1})", kBefore, Failure::kParse, true},
        ConfigCase{"leading_plus", Obj("+1", "1", "2"), kBefore, Failure::kParse, true},
        ConfigCase{"leading_zero", Obj("01", "1", "2"), kBefore, Failure::kParse, true},
        ConfigCase{"null_document", "null", kBefore, Failure::kType, false,
                   "[json.exception.type_error.302] type must be number, but is null"},
        ConfigCase{"array_document", "[1, 2]", kBefore, Failure::kType, false,
                   "[json.exception.type_error.305] cannot use operator[] with array"},
        ConfigCase{"string_document", R"("levels")", kBefore, Failure::kType, false,
                   "[json.exception.type_error.305] cannot use operator[] with string"},
        ConfigCase{"number_document", "42", kBefore, Failure::kType, false,
                   "[json.exception.type_error.305] cannot use operator[] with number"},
        ConfigCase{"boolean_document", "true", kBefore, Failure::kType, false,
                   "[json.exception.type_error.305] cannot use operator[] with boolean"},
        ConfigCase{"chance_is_string", Obj(R"("0.5")", "1", "2"), kBefore, Failure::kType, false,
                   "[json.exception.type_error.302] type must be number, but is string"},
        ConfigCase{"min_is_string_after_chance", Obj("0.5", R"("30")", "2"), {0.5f, 7, 7}, Failure::kType, false,
                   "[json.exception.type_error.302] type must be number, but is string"},
        ConfigCase{"max_is_object", Obj("0.5", "3", "{}"), {0.5f, 3, 7}, Failure::kType, false,
                   "[json.exception.type_error.302] type must be number, but is object"},
        ConfigCase{"max_is_array", Obj("0.5", "3", "[150]"), {0.5f, 3, 7}, Failure::kType, false,
                   "[json.exception.type_error.302] type must be number, but is array"},
        ConfigCase{"max_is_null", Obj("0.5", "3", "null"), {0.5f, 3, 7}, Failure::kType, false,
                   "[json.exception.type_error.302] type must be number, but is null"},
        ConfigCase{"max_missing", R"({"Chance": 0.5, "MinLevel": 3})", {0.5f, 3, 7}, Failure::kType, false,
                   "[json.exception.type_error.302] type must be number, but is null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(config_reader_test, syntax_errors_state_the_character_position) {
  bool failed_on_read = false;
  std::string text;
  ASSERT_EQ(ReadAndApply("{\"Chance\": 0.5,\n \"MinLevel\": }", failed_on_read, text), Failure::kParse);
  // The line break counts as one character: the first line with its break takes 16, and the
  // closing brace is the 14th after it, so 30.
  EXPECT_EQ(text,
            "[json.exception.parse_error.101] parse error at 30: syntax error - unexpected '}'; "
            "expected '[', '{', or a literal");
}

TEST(config_reader_test, long_last_read_text_keeps_only_its_end) {
  bool failed_on_read = false;
  std::string text;
  // The text before the line breaks is 11 characters long, so the x stands at 11 + 100000 + 1 =
  // 100012, the position expected below.
  const std::string bytes = R"({"Chance": )" + std::string(100000, '\n') + "x}";
  ASSERT_EQ(ReadAndApply(bytes, failed_on_read, text), Failure::kParse);
  // Quoted in full, the line breaks alone would take 800000 characters, eight for each "<U+000A>".
  EXPECT_LT(text.size(), 400u) << text.size();
  // The dots mark the cut, which falls between two escapes and not inside one.
  EXPECT_TRUE(text.starts_with("[json.exception.parse_error.101] parse error at 100012: syntax error - invalid literal; last read: '...<U+000A>"))
      << text.substr(0, 200);
  EXPECT_TRUE(text.ends_with("<U+000A>x'")) << text.substr(text.size() - 100);

  // Short quotes stay whole.
  ASSERT_EQ(ReadAndApply(R"({"Chance": tru})", failed_on_read, text), Failure::kParse);
  // The quote reaches back to the key and ends with the brace, the character at which "tru"
  // stopped matching "true".
  EXPECT_NE(text.find(R"(last read: '"Chance": tru}')"), std::string::npos) << text;
}

TEST(config_reader_test, failures_are_the_json_library_kinds_and_std_exceptions) {
  std::istringstream empty("");
  EXPECT_THROW(ParseConfig(empty, ConfigDocument), std::exception);
  // A fresh stream, since the first one has already been read to its end.
  std::istringstream empty_again("");
  try {
    ParseConfig(empty_again, ConfigDocument);
    FAIL();
  } catch (const json::exception& e) {
    EXPECT_EQ(e.id, 101);
    EXPECT_EQ(std::string(e.what()), kEmptyInputError);
  }
}

TEST(config_reader_test, missing_keys_are_left_null_in_the_document) {
  std::istringstream null_doc("null");
  ParseConfig(null_doc, ConfigDocument);
  EXPECT_THROW(ApplyLevelParameters(), json::type_error);
  // The lookup itself adds the missing member as null. MinLevel is absent because applying stopped
  // at Chance.
  EXPECT_EQ(ConfigDocument, json::parse(R"({"Chance": null})"));

  std::istringstream partial(R"({"Chance": 1, "MinLevel": 2})");
  ParseConfig(partial, ConfigDocument);
  EXPECT_THROW(ApplyLevelParameters(), json::type_error);
  EXPECT_EQ(ConfigDocument, json::parse(R"({"Chance": 1, "MinLevel": 2, "MaxLevel": null})"));
}

// A million levels would overflow the stack if parsing or freeing used one call per level.
TEST(config_reader_test, deep_nesting_parses_and_frees_without_recursion) {
  constexpr std::size_t kDepth = 1'000'000;
  std::string bytes = R"({"Chance": 0.5, "MinLevel": 1, "MaxLevel": 2, "Deep": )";
  bytes.append(kDepth, '[');
  bytes.append(kDepth, ']');
  bytes += "}";
  std::istringstream in(bytes);
  ParseConfig(in, ConfigDocument);
  // MaxLevel starts at 7, so the 2 checked below can only come from this document.
  LevelParameters = kBefore;
  ApplyLevelParameters();
  EXPECT_EQ(LevelParameters.MaxLevel, 2);
  // Frees the deep tree here, inside the test, so that its destruction is tested as well.
  ConfigDocument = nullptr;

  // Input that ends with a million arrays still open, so the failure comes at full depth.
  std::string unclosed(kDepth, '[');
  std::istringstream broken(unclosed);
  EXPECT_THROW(ParseConfig(broken, ConfigDocument), json::parse_error);
  ConfigDocument = nullptr;
}

}  // namespace
}  // namespace Quillomarvence
