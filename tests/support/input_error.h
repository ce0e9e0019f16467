// What a parse of console or command-line input refused, for tests of the parsers.
#pragma once

#include <optional>
#include <string>

#include "sim/tokens/tokens.h"

namespace qm_test {

// The message of the sim::InputError `parse` throws, or nothing.
template <typename Parse>
std::optional<std::string> InputErrorOf(Parse parse) {
  try {
    parse();
  } catch (const sim::InputError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

}  // namespace qm_test
