// The shared words: levels, floats and level-weight entries.
#include "sim/tokens/tokens.h"

#include <limits>

#include <fmt/format.h>

#include "base/utf.h"

namespace sim {

std::string QuoteToken(std::string_view token) {
  constexpr std::size_t kShown = 40;
  // The limit counts bytes, not characters: a token of exactly 40 bytes is shown whole, one of 41
  // is cut and gets the dots.
  if (token.size() <= kShown) return fmt::format("'{}'", token);
  return fmt::format("'{}...'", base::Utf8Prefix(token, kShown));
}

std::string_view WithoutPlus(std::string_view token) {
  // Stripping the plus from "+-5" would leave "-5", which from_chars accepts; keeping it makes
  // such a token fail. A lone "+" stays as well and fails the same way.
  if (token.size() > 1 && token[0] == '+' && token[1] != '+' && token[1] != '-')
    token.remove_prefix(1);
  return token;
}

bool IsWholeNumber(std::string_view token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.remove_prefix(1);
  return !token.empty() && token.find_first_not_of("0123456789") == std::string_view::npos;
}

std::int32_t ParseLevel(std::string_view token) {
  std::int32_t level = 0;
  if (ParseWhole(token, level)) return level;
  // ParseWhole fails alike for both causes, so the digits are checked again to pick the message:
  // "3000000000" is out of range, "12x" is not a whole number.
  if (IsWholeNumber(token)) {
    throw InputError(fmt::format("level {} is out of range ({}..{})", QuoteToken(token),
                                 std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
  }
  throw InputError(fmt::format("level {} is not a whole number", QuoteToken(token)));
}

float ParseFloat(std::string_view token) {
  const std::string_view digits = WithoutPlus(token);
  float value = 0.0f;
  const char* end = digits.data() + digits.size();
  const auto [ptr, error] = std::from_chars(digits.data(), end, value);
  // On a range error from_chars still moves ptr past the whole number, so "1e99" gets this
  // message, while "1e99x" stops short of the end and falls through to the next check.
  if (error == std::errc::result_out_of_range && ptr == end) {
    throw InputError(fmt::format("number {} is beyond the float range", QuoteToken(token)));
  }
  if (digits.empty() || error != std::errc{} || ptr != end) {
    throw InputError(fmt::format("{} is not a number", QuoteToken(token)));
  }
  return value;
}

FDinoBaseLevelWeightEntry ParseEntryToken(std::string_view token) {
  const auto first = token.find(':');
  if (first == std::string_view::npos) {
    try {
      return {1.0f, 1.0f, ParseFloat(token)};
    } catch (const InputError& error) {
      throw InputError(fmt::format("entry {}: {}", QuoteToken(token), error.what()));
    }
  }
  const auto second = token.find(':', first + 1);
  // Exactly two colons pass: "1:2" and "1:2:3:4" are refused here. An empty part, as in "1::3",
  // gets through and is refused by ParseFloat.
  if (second == std::string_view::npos || token.find(':', second + 1) != std::string_view::npos) {
    throw InputError(
        fmt::format("entry {} must be <upper> or <weight>:<lower>:<upper>", QuoteToken(token)));
  }
  try {
    // Braces evaluate left to right, so the first bad part is the one reported. For "2:1:30" the
    // colons are at 1 and 3, giving "2", "1" and "30".
    return {ParseFloat(token.substr(0, first)),
            ParseFloat(token.substr(first + 1, second - first - 1)),
            ParseFloat(token.substr(second + 1))};
  } catch (const InputError& error) {
    throw InputError(fmt::format("entry {}: {}", QuoteToken(token), error.what()));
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
