// The words server-sim's console and level-preview's command line share: levels, floats and
// level-weight entries. Every parse failure throws InputError with a one-line message.
#pragma once

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/game_types.h"

namespace sim {

// Input that does not parse: a console line or a command-line argument.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A token as shown in an error message: quoted, and cut short (at a UTF-8 character) when long.
std::string QuoteToken(std::string_view token);

// `token` without one leading '+' (unless another sign follows it), which from_chars refuses.
std::string_view WithoutPlus(std::string_view token);

// An optional sign and one or more decimal digits.
bool IsWholeNumber(std::string_view token);

// `token` as a whole number of type Integer (optionally signed); false when it is not one or does
// not fit.
template <typename Integer>
bool ParseWhole(std::string_view token, Integer& value) {
  token = WithoutPlus(token);
  const char* end = token.data() + token.size();
  const auto [ptr, error] = std::from_chars(token.data(), end, value);
  return error == std::errc{} && ptr == end;
}

// A level: a whole number in the int32 range, optionally signed.
std::int32_t ParseLevel(std::string_view token);

// A float: decimal or exponent form, optionally signed, or nan, inf, -inf. Values beyond the float
// range are refused.
float ParseFloat(std::string_view token);

// An entry: "<v>" (weight 1, lower 1, upper v) or "<weight>:<lower>:<upper>".
FDinoBaseLevelWeightEntry ParseEntryToken(std::string_view token);

std::vector<FDinoBaseLevelWeightEntry> ParseEntryTokens(
    const std::vector<std::string_view>& tokens);

}  // namespace sim
