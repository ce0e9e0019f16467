// Console input parsing.
#include "sim/console/console_input.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "base/utf.h"
#include "sim/tokens/tokens.h"

namespace sim {

// Takes bytes straight from the stream buffer, so a last line without a line feed still comes back
// as kLine and the next call gives kEnd.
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
      // An empty line has set `any` by its line feed, so it is not mistaken for the end.
      if (!any) return LineRead::kEnd;
      break;
    }
    any = true;
    if (c == '\n') break;
    // One byte beyond the limit is kept, so a CR there can still be told from a longer line.
    if (line.size() <= kMaxLineBytes) {
      line.push_back(Traits::to_char_type(c));
    } else {
      // The loop keeps consuming, so the next call starts at the next line and not inside this
      // one.
      overlong = true;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // With 65536 bytes and a CR, the CR is gone by now and the line passes. If more bytes followed
  // that CR, the size fits too, and only `overlong` tells.
  if (overlong || line.size() > kMaxLineBytes) {
    line.resize(kMaxLineBytes);
    return LineRead::kOverlong;
  }
  return LineRead::kLine;
}

void CheckConsoleLine(std::string_view line) {
  if (line.size() > kMaxLineBytes) {
    throw InputError(
        fmt::format("line too long ({} bytes; at most {})", line.size(), kMaxLineBytes));
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control bytes
    // without this cast.
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      throw InputError(fmt::format("line holds control byte 0x{:02x} at column {}", byte, i + 1));
    }
  }
  if (!base::IsValidUtf8(line)) throw InputError("line is not valid UTF-8 text");
}

// The words are views into the caller's text, which must outlive them. Blanks at either end give
// no empty word.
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

// Later blanks stay as typed: "chat  a  b " gives "a  b ".
std::string_view RestAfterFirstWord(std::string_view line) {
  const auto begin = line.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const auto end = line.find_first_of(" \t", begin);
  if (end == std::string_view::npos) return {};
  const auto rest = line.find_first_not_of(" \t", end);
  return rest == std::string_view::npos ? std::string_view{} : line.substr(rest);
}

std::int32_t ParseSpawnCount(std::string_view token) {
  std::int64_t count = 0;
  // The range is checked in 64 bits before narrowing: 4294967297, which the cast would turn into
  // 1, is refused.
  if (!ParseWhole(token, count) || count < 1 || count > kMaxSpawnCount) {
    throw InputError(fmt::format("count {} must be a whole number from 1 to {}", QuoteToken(token),
                                 kMaxSpawnCount));
  }
  return static_cast<std::int32_t>(count);
}

}  // namespace sim
