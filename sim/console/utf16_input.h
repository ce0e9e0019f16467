// UTF-16 text that arrives in pieces (what a Windows console's ReadConsoleW gives) as a stream of
// UTF-8 bytes, for the console's line reader.
#pragma once

#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>
#include <utility>

namespace sim {

class Utf16Input final : public std::streambuf {
 public:
  // Fills up to `size` units at `units` and says how many; 0 at the end of input.
  using Read = std::function<std::size_t(char16_t* units, std::size_t size)>;
  explicit Utf16Input(Read read) : read_(std::move(read)) {}

 protected:
  // The next piece, converted: a character whose two halves two pieces split is kept for the
  // next, and Ctrl-Z (U+001A) at the start of a line ends the input, as it does for the console's
  // own readers.
  int_type underflow() override;

 private:
  Read read_;
  std::u16string pending_;  // a high surrogate waiting for its second half
  std::string bytes_;
  bool line_start_ = true;
  bool ended_ = false;
};

}  // namespace sim
