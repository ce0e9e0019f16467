// What one read of levels.json by the plugin's reader saw besides the document, for explaining a
// file to the person who wrote it.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace level_preview {

// Offsets count bytes from the first byte the stream gave (a byte-order mark included); every
// offset lies within `text` or is its size (the end of the input).
struct ConfigReadReport {
  // A member of the outermost object, in the order of the text.
  struct Member {
    std::string key;
    std::size_t key_offset = 0;    // its opening quote
    std::size_t value_offset = 0;  // the first byte of its value
    bool first = true;             // false for a repeated key, whose value is dropped
  };
  enum class Bound { kNone, kSize, kDepth };

  // Whether the file opened (a directory does not), and if not, the system's error number for it
  // (0 when unknown).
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

// Reads the file at `path` into `document` as the plugin does (the plugin's OpenConfigFile and
// ParseConfig) and fills `report` afresh, also when the read fails; the reader's exception is
// passed on unchanged.
void ReadConfigFileWithReport(const std::string& path, nlohmann::json& document,
                              ConfigReadReport& report);

// The plugin's ParseConfig on `in`, filling all of `report` but `opened` and `open_error`. When
// the value was read, reads on from `in` to the first byte after it that is not whitespace, still
// taking at most the reader's kMaxConfigBytes bytes in all.
void ParseConfigWithReport(std::istream& in, nlohmann::json& document, ConfigReadReport& report);

}  // namespace level_preview
