// Reading levels.json into the configuration document and applying its values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/level_parameters.h"

namespace Quillomarvence {

// Bounds of what the reader accepts. A real levels.json is a few hundred bytes, one object of
// numbers; these leave room for any file a person writes and keep the memory of any read to a
// few tens of MiB.
// A file larger than kMaxConfigBytes, or a stream that turns out longer while it is read, is
// refused as "levels.json is larger than 1048576 bytes"; a value nesting deeper than
// kMaxConfigDepth arrays and objects (the outermost counted as 1) as "levels.json nests deeper
// than 512 levels". Both are std::runtime_error, like the refusal to open.
inline constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
inline constexpr std::size_t kMaxConfigDepth = 512;

// Where levels.json lies below the server's current directory.
inline constexpr std::string_view kConfigFileInServerDir =
    "ArkApi/Plugins/Quillomarvence/levels.json";

// The file's path: the server's current directory followed directly by
// "/ArkApi/Plugins/Quillomarvence/levels.json".
std::string ConfigFilePath();

// What one read saw besides the document, for tools that explain a file to the person who wrote
// it. ReadConfigFileAt and ParseConfig fill it when given one; that changes nothing of what they
// read, keep or throw. Offsets count bytes from the first byte the stream gave (a byte-order mark
// included); every offset lies within `text` or is its size (the end of the input).
struct ConfigReadReport {
  // A member of the outermost object, in the order of the text.
  struct Member {
    std::string key;
    std::size_t key_offset = 0;    // its opening quote
    std::size_t value_offset = 0;  // the first byte of its value
    bool first = true;             // false for a repeated key, whose value is dropped
  };
  enum class Bound { kNone, kSize, kDepth };

  // ReadConfigFileAt: whether the file opened (a directory does not), and if not, the system's
  // error number for it (0 when unknown).
  bool opened = false;
  int open_error = 0;
  // The bytes taken from the stream: all the parser looked at, and possibly more.
  std::string text;
  bool byte_order_mark = false;  // the text starts with EF BB BF, which the parser skips
  // The first byte of the first value, or where the parser looked for it.
  std::size_t value_offset = 0;
  std::vector<Member> members;
  // Set when the first value was read whole: the first byte after it that is not JSON whitespace,
  // which the parser never looks at (for a number, the byte after it is already read, so a byte
  // right after a number is not found), or the end of the input.
  std::optional<std::size_t> trailing_offset;
  // Where reading failed: the byte a syntax error was found at (for the end of the input, the
  // text's size), the first byte of a number too large, the bracket one level too deep.
  std::optional<std::size_t> error_offset;
  Bound exceeded = Bound::kNone;  // the bound that refused the input
};

// Replaces ConfigDocument with the first JSON value in levels.json.
// Throws std::runtime_error "Can't open levels.json" when the file cannot be opened (ConfigDocument
// is then untouched), std::runtime_error for a file beyond the bounds above,
// nlohmann::json::parse_error for a syntax error and nlohmann::json::out_of_range for a number too
// large for a double. After any failure once the file is open, ConfigDocument is a discarded
// value: no partial tree is kept.
void ReadConfigFile();

// ReadConfigFile for any path and document: what an operator's tool uses to read a file exactly
// as the plugin would.
// With `report`, also fills it in, also when the read fails.
void ReadConfigFileAt(const std::string& path, nlohmann::json& document,
                      ConfigReadReport* report = nullptr);

// Parses the first JSON value of `in` into `document`, which is discarded as soon as parsing
// begins and stays discarded when parsing fails. A leading byte-order mark is skipped, a zero
// byte ends the input, nothing after the value is read, and the first occurrence of a duplicate
// key counts (later ones are still parsed). A stream that can seek is refused when more than
// kMaxConfigBytes remain in it; any stream is refused as soon as the parser would read more.
// With `report`, also fills it in (when the value was read, by reading on to the first byte after
// it that is not whitespace, within the size bound), also when parsing fails.
void ParseConfig(std::istream& in, nlohmann::json& document, ConfigReadReport* report = nullptr);

// Copies Chance, MinLevel and MaxLevel, in that order, from ConfigDocument into LevelParameters,
// each assigned as soon as it is converted. Throws nlohmann::json::type_error when the document
// is neither an object nor null (305) or a key is missing or not a number or boolean (302); the
// fields assigned before the failing key keep their new values.
void ApplyLevelParameters();

// The three values of `document`, converted and looked up as ApplyLevelParameters does (a
// missing key is added with a null value), with the same failures; nothing is put in force, and
// on a failure no value is returned.
LevelParameterSet ConvertLevelParameters(nlohmann::json& document);

// JSON's whitespace: blank, tab, line feed, carriage return.
constexpr bool IsJsonSpace(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// Where the JSON library quotes the text it read last in one of its syntax error messages:
// "; last read: '<quote>'", at the end or followed by "; expected <what>".
struct LastReadQuote {
  std::size_t marker = 0;  // the "; last read: '" before it
  std::size_t start = 0;   // the quote's first byte
  std::size_t close = 0;   // its closing quote
};
std::optional<LastReadQuote> FindLastReadQuote(std::string_view message);

// Conversions of one member, as ApplyLevelParameters applies them.
// To float: nearest float, beyond the float range an infinity; booleans give 1 or 0.
float ToChance(const nlohmann::json& value);
// To int32: floating values truncate toward zero, or give INT32_MIN when the truncation is out of
// range; integers keep their low 32 bits; booleans give 1 or 0.
std::int32_t ToLevel(const nlohmann::json& value);

}  // namespace Quillomarvence
