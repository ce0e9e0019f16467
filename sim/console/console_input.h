// Reading and parsing console input: lines, words and spawn counts; levels and level-weight
// entries are the shared tokens of sim/tokens/tokens.h.
// Every parse failure throws InputError (sim/tokens/tokens.h) with a one-line message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/game_types.h"
#include "sim/tokens/tokens.h"

namespace sim {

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

// A spawn count: a whole number from 1 to kMaxSpawnCount.
std::int32_t ParseSpawnCount(std::string_view token);

}  // namespace sim
