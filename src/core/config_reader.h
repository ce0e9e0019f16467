// Reading levels.json into the configuration document and applying its values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/level_parameters.h"

namespace Quillomarvence {

// Bounds of what the reader accepts. A real levels.json is a few hundred bytes, one object of
// numbers; these leave room for any file a person writes and keep the memory of any read to a
// few tens of MiB.
inline constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
inline constexpr std::size_t kMaxConfigDepth = 512;

// Where levels.json lies below the server's current directory.
inline constexpr std::string_view kConfigFileInServerDir =
    "ArkApi/Plugins/Quillomarvence/levels.json";

// The file's path: the server's current directory followed directly by
// "/ArkApi/Plugins/Quillomarvence/levels.json".
std::string ConfigFilePath();

// The reader's refusals, each a std::runtime_error with the text the plugin logs.
// "Can't open levels.json": the file does not open, or is a directory.
class ConfigOpenError final : public std::runtime_error {
 public:
  explicit ConfigOpenError(int error_number);
  // The system's error number for the failed open (EISDIR for a directory), 0 when unknown.
  int error_number() const noexcept { return error_number_; }

 private:
  int error_number_;
};
// "levels.json is larger than 1048576 bytes": more than kMaxConfigBytes remain in a stream that
// can seek, or a stream holds more than that while it is read.
class ConfigTooLarge final : public std::runtime_error {
 public:
  ConfigTooLarge();
};
// "levels.json nests deeper than 512 levels": more than kMaxConfigDepth arrays and objects, the
// outermost counted as 1, lie one inside the other.
class ConfigTooDeep final : public std::runtime_error {
 public:
  ConfigTooDeep();
};

// What one read shows to whoever watches it, such as a tool that explains a file to its writer;
// the plugin's own reads watch nothing. Each call comes at the point named, in the order of the
// text; `consumed` counts the bytes handed to the parser so far, from the first byte the stream
// gave (a byte-order mark included), and never exceeds the bytes taken.
class ConfigReadObserver {
 public:
  virtual ~ConfigReadObserver() = default;

  // Bytes just taken from the stream; in all at most kMaxConfigBytes. They may run past what
  // the parser looks at.
  virtual void Took(std::string_view /*bytes*/) {}
  // A key read up to its closing quote, the last byte consumed, in an object `depth` arrays and
  // objects deep (the outermost value is depth 1). `first` is false for a repeated key, whose
  // value is dropped; keys inside a dropped value are not shown.
  virtual void Key(const std::string& /*key*/, std::size_t /*depth*/, bool /*first*/,
                   std::size_t /*consumed*/) {}
  // The parser failed, just before the exception is thrown. `position` (at least 1) counts the
  // characters the lexer read: for a syntax error, up to the one it failed at, the end of the
  // input counted as one; for a number too large, up to the number's end, the number being its
  // last `token_size` characters.
  virtual void ParseFailed(std::size_t /*position*/, std::size_t /*token_size*/,
                           bool /*number_too_large*/) {}
  // An array or object one level deeper than kMaxConfigDepth opened, its bracket the last byte
  // consumed; ConfigTooDeep follows.
  virtual void TooDeep(std::size_t /*consumed*/) {}
  // The first value was read whole; nothing after the consumed bytes was looked at (after a
  // number, the byte that ended it was).
  virtual void Finished(std::size_t /*consumed*/) {}
};

// Replaces ConfigDocument with the first JSON value in levels.json.
// Throws ConfigOpenError when the file cannot be opened (ConfigDocument is then untouched),
// ConfigTooLarge or ConfigTooDeep for a file beyond the bounds above, nlohmann::json::parse_error
// for a syntax error and nlohmann::json::out_of_range for a number too large for a double. After
// any failure once the file is open, ConfigDocument is a discarded value: no partial tree is kept.
void ReadConfigFile();

// ReadConfigFile for any path and document, as an operator's tool reads a file: OpenConfigFile,
// then ParseConfig.
void ReadConfigFileAt(const std::string& path, nlohmann::json& document);

// The file at `path` opened as the plugin reads it, as a text stream; throws ConfigOpenError.
std::ifstream OpenConfigFile(const std::string& path);

// Parses the first JSON value of `in` into `document`, which is discarded as soon as parsing
// begins and stays discarded when parsing fails. A leading byte-order mark is skipped, a zero
// byte ends the input, nothing after the value is read, and the first occurrence of a duplicate
// key counts (later ones are still parsed). A stream that can seek is refused when more than
// kMaxConfigBytes remain in it; any stream is refused as soon as the parser would read more.
void ParseConfig(std::istream& in, nlohmann::json& document);
// The same, shown to `observer`; watching changes nothing of what is read, kept or thrown.
void ParseConfig(std::istream& in, nlohmann::json& document, ConfigReadObserver& observer);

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
