// Reading and parsing console input: lines, words, levels, counts and level-weight entries.
// Every parse failure throws ConsoleError with a one-line message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/game_types.h"

namespace sim {

class ConsoleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Longest console line accepted, in bytes (line feed and trailing carriage return not counted).
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
// Most creatures one spawn may roll.
inline constexpr std::int32_t kMaxSpawnCount = 10'000'000;

enum class LineRead { kLine, kOverlong, kEnd };

// Reads one line into `line` (without its line feed and a carriage return before it). A line
// longer than kMaxLineBytes is read to its end and dropped: `line` keeps only its first
// kMaxLineBytes bytes and the result is kOverlong. kEnd when the input ended before any byte.
LineRead ReadConsoleLine(std::istream& in, std::string& line);

// Throws unless `line` is well-formed UTF-8 without control bytes (tab allowed) and not longer
// than kMaxLineBytes.
void CheckConsoleLine(std::string_view line);

// The line's words, separated by runs of spaces and tabs.
std::vector<std::string_view> SplitWords(std::string_view line);

// The line after its first word and the blanks that follow it.
std::string_view RestAfterFirstWord(std::string_view line);

// A level: a whole number in the int32 range, optionally signed.
std::int32_t ParseLevel(std::string_view token);

// A spawn count: a whole number from 1 to kMaxSpawnCount.
std::int32_t ParseSpawnCount(std::string_view token);

// A float: decimal or exponent form, optionally signed, or nan, inf, -inf. Values beyond the float
// range are refused.
float ParseFloat(std::string_view token);

// An entry: "<v>" (weight 1, lower 1, upper v) or "<weight>:<lower>:<upper>".
FDinoBaseLevelWeightEntry ParseEntryToken(std::string_view token);

std::vector<FDinoBaseLevelWeightEntry> ParseEntryTokens(
    const std::vector<std::string_view>& tokens);

}  // namespace sim
