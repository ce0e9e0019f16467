// Console input parsing.
#include "sim/console/console_input.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "sim/text/utf.h"

namespace sim {
namespace {

// A token as shown in an error message: quoted, and cut short when long.
std::string Quote(std::string_view token) {
  constexpr std::size_t kShown = 40;
  if (token.size() <= kShown) return fmt::format("'{}'", token);
  // Cut at a character boundary: the line is valid UTF-8, so skip continuation bytes.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("'{}...'", token.substr(0, cut));
}

std::string_view WithoutPlus(std::string_view token) {
  if (token.size() > 1 && token[0] == '+' && token[1] != '+' && token[1] != '-')
    token.remove_prefix(1);
  return token;
}

// An optional sign and one or more decimal digits.
bool IsWholeNumber(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  return !token.empty() && token.find_first_not_of("0123456789") == std::string_view::npos;
}

template <typename Integer>
bool ParseWhole(std::string_view token, Integer& value) {
  token = WithoutPlus(token);
  const char* end = token.data() + token.size();
  const auto [ptr, error] = std::from_chars(token.data(), end, value);
  return error == std::errc{} && ptr == end;
}

}  // namespace

LineRead ReadConsoleLine(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  bool overlong = false;
  using Traits = std::char_traits<char>;
  for (;;) {
    const Traits::int_type c = buffer->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      in.setstate(std::ios::eofbit);
      if (!any) return LineRead::kEnd;
      break;
    }
    any = true;
    if (c == '\n') break;
    // One byte beyond the limit is kept, so a CR there can still be told from a longer line.
    if (line.size() <= kMaxLineBytes) {
      line.push_back(Traits::to_char_type(c));
    } else {
      overlong = true;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (overlong || line.size() > kMaxLineBytes) {
    line.resize(kMaxLineBytes);
    return LineRead::kOverlong;
  }
  return LineRead::kLine;
}

void CheckConsoleLine(std::string_view line) {
  if (line.size() > kMaxLineBytes) {
    throw ConsoleError(
        fmt::format("line too long ({} bytes; at most {})", line.size(), kMaxLineBytes));
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      throw ConsoleError(fmt::format("line holds control byte 0x{:02x} at column {}", byte, i + 1));
    }
  }
  if (!IsValidUtf8(line)) throw ConsoleError("line is not valid UTF-8 text");
}

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (true) {
    const auto begin = line.find_first_not_of(" \t", i);
    if (begin == std::string_view::npos) break;
    const auto end = line.find_first_of(" \t", begin);
    words.push_back(
        line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) break;
    i = end;
  }
  return words;
}

std::string_view RestAfterFirstWord(std::string_view line) {
  const auto begin = line.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const auto end = line.find_first_of(" \t", begin);
  if (end == std::string_view::npos) return {};
  const auto rest = line.find_first_not_of(" \t", end);
  return rest == std::string_view::npos ? std::string_view{} : line.substr(rest);
}

std::int32_t ParseLevel(std::string_view token) {
  std::int32_t level = 0;
  if (ParseWhole(token, level)) return level;
  if (IsWholeNumber(token)) {
    throw ConsoleError(fmt::format("level {} is out of range ({}..{})", Quote(token),
                                   std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()));
  }
  throw ConsoleError(fmt::format("level {} is not a whole number", Quote(token)));
}

std::int32_t ParseSpawnCount(std::string_view token) {
  std::int64_t count = 0;
  if (!ParseWhole(token, count) || count < 1 || count > kMaxSpawnCount) {
    throw ConsoleError(
        fmt::format("count {} must be a whole number from 1 to {}", Quote(token), kMaxSpawnCount));
  }
  return static_cast<std::int32_t>(count);
}

float ParseFloat(std::string_view token) {
  const std::string_view digits = WithoutPlus(token);
  float value = 0.0f;
  const char* end = digits.data() + digits.size();
  const auto [ptr, error] = std::from_chars(digits.data(), end, value);
  if (error == std::errc::result_out_of_range && ptr == end) {
    throw ConsoleError(fmt::format("number {} is beyond the float range", Quote(token)));
  }
  if (digits.empty() || error != std::errc{} || ptr != end) {
    throw ConsoleError(fmt::format("{} is not a number", Quote(token)));
  }
  return value;
}

FDinoBaseLevelWeightEntry ParseEntryToken(std::string_view token) {
  const auto first = token.find(':');
  if (first == std::string_view::npos) {
    try {
      return {1.0f, 1.0f, ParseFloat(token)};
    } catch (const ConsoleError& error) {
      throw ConsoleError(fmt::format("entry {}: {}", Quote(token), error.what()));
    }
  }
  const auto second = token.find(':', first + 1);
  if (second == std::string_view::npos || token.find(':', second + 1) != std::string_view::npos) {
    throw ConsoleError(
        fmt::format("entry {} must be <upper> or <weight>:<lower>:<upper>", Quote(token)));
  }
  try {
    return {ParseFloat(token.substr(0, first)),
            ParseFloat(token.substr(first + 1, second - first - 1)),
            ParseFloat(token.substr(second + 1))};
  } catch (const ConsoleError& error) {
    throw ConsoleError(fmt::format("entry {}: {}", Quote(token), error.what()));
  }
}

std::vector<FDinoBaseLevelWeightEntry> ParseEntryTokens(
    const std::vector<std::string_view>& tokens) {
  std::vector<FDinoBaseLevelWeightEntry> entries;
  entries.reserve(tokens.size());
  for (const auto token : tokens) entries.push_back(ParseEntryToken(token));
  return entries;
}

}  // namespace sim
