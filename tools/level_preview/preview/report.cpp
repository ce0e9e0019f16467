// Text output of the preview, with exact rational shares rounded once for printing, written
// through one buffer of bounded size.
#include "tools/level_preview/preview/report.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

namespace level_preview {
namespace {

__extension__ using UInt128 = unsigned __int128;
using Buffer = fmt::memory_buffer;

constexpr int kCombinationBits = 60;
static_assert(kCombinations == std::uint64_t{1} << kCombinationBits);

// The report is handed to the stream in pieces of about this size.
constexpr std::size_t kFlushBytes = std::size_t{64} * 1024;

// round(value / 2^60), halves up; value < 2^124 so nothing overflows.
std::uint64_t RoundedQuotient(UInt128 value) {
  const UInt128 quotient = value >> kCombinationBits;
  const UInt128 remainder = value & (UInt128{kCombinations} - 1);
  const UInt128 rounded = quotient + (remainder >= UInt128{kCombinations} / 2 ? 1 : 0);
  return static_cast<std::uint64_t>(rounded);
}

constexpr auto kPowersOfTen = [] {
  std::array<std::uint64_t, kMaxDecimals + 1> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

std::uint64_t Scale(int decimals) {
  if (decimals < 0 || decimals > kMaxDecimals) throw std::invalid_argument("decimals out of range");
  return kPowersOfTen[static_cast<std::size_t>(decimals)];
}

// The writers below fill a character array backwards, from `end` down, and return where the text
// they wrote starts; a right-aligned field is then padded on its left.

char* PutUnsigned(char* end, std::uint64_t value) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

// `scaled` / 10^decimals with exactly `decimals` digits after the point (none: no point).
char* PutFixedPoint(char* end, std::uint64_t scaled, int decimals) {
  const std::uint64_t scale = Scale(decimals);
  if (decimals > 0) {
    std::uint64_t rest = scaled % scale;
    for (int i = 0; i < decimals; ++i) {
      *--end = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    *--end = '.';
  }
  return PutUnsigned(end, scaled / scale);
}

char* PutShare(char* end, std::uint64_t count, int decimals) {
  // count <= 2^60, so count * 100 * 10^9 < 2^104.
  const std::uint64_t scaled = RoundedQuotient(UInt128{count} * 100u * Scale(decimals));
  if (scaled == 0 && count != 0) {
    char* start = PutFixedPoint(end, 1, decimals);
    *--start = '<';
    return start;
  }
  return PutFixedPoint(end, scaled, decimals);
}

char* PutMean(char* end, Int128 level_sum, int decimals) {
  const bool negative = level_sum < 0;
  // |level_sum| <= 2^31 * 2^60, far from the int128 limits, so the negation is defined, and
  // times 10^9 it stays below 2^121.
  const UInt128 magnitude = static_cast<UInt128>(negative ? -level_sum : level_sum);
  const std::uint64_t scaled = RoundedQuotient(magnitude * Scale(decimals));
  char* start = PutFixedPoint(end, scaled, decimals);
  if (negative && scaled != 0) *--start = '-';
  return start;
}

char* PutLevel(char* end, std::int32_t level) {
  // The magnitude in unsigned arithmetic, defined for INT32_MIN too.
  const std::uint32_t magnitude =
      level < 0 ? 0u - static_cast<std::uint32_t>(level) : static_cast<std::uint32_t>(level);
  char* start = PutUnsigned(end, magnitude);
  if (level < 0) *--start = '-';
  return start;
}

// Pads the text at `start` with spaces on its left to `width` characters; returns its new start.
char* PadLeft(char* start, const char* end, std::size_t width) {
  while (static_cast<std::size_t>(end - start) < width) *--start = ' ';
  return start;
}

// Longest text of one share, mean or level: a sign or '<', 20 digits, the point, kMaxDecimals.
constexpr std::size_t kLongestNumber = 1 + 20 + 1 + kMaxDecimals;

// The table: a header, then one row per level, the buffer handed on with `flush` as it fills.
template <typename Flush>
void WriteTable(Buffer& buffer, const Distribution& distribution, Flush&& flush) {
  // The rows ascend by level, so the widest level is the first or the last.
  std::size_t level_width = 5;  // "level"
  if (!distribution.rows.empty()) {
    level_width = std::max({level_width, fmt::format_int(distribution.rows.front().level).size(),
                            fmt::format_int(distribution.rows.back().level).size()});
  }
  constexpr std::size_t kShareWidth = 12;  // "before (%)", "<0.000001", "100.000000"
  fmt::format_to(fmt::appender(buffer), "{:>{}}  {:>{}}  {:>{}}\n", "level", level_width,
                 "before (%)", kShareWidth, "after (%)", kShareWidth);
  // Each row is written backwards into `line` and appended at once.
  std::array<char, 3 * kLongestNumber + 8> line;
  char* const line_end = line.data() + line.size();
  for (const LevelRow& row : distribution.rows) {
    char* start = line_end;
    *--start = '\n';
    char* field_end = start;
    start = PadLeft(PutShare(start, row.after, kDecimals), field_end, kShareWidth);
    *--start = ' ';
    *--start = ' ';
    field_end = start;
    start = PadLeft(PutShare(start, row.before, kDecimals), field_end, kShareWidth);
    *--start = ' ';
    *--start = ' ';
    field_end = start;
    start = PadLeft(PutLevel(start, row.level), field_end, level_width);
    buffer.append(start, line_end);
    if (buffer.size() >= kFlushBytes) flush();
  }
  buffer.push_back('\n');
}

}  // namespace

std::string FormatShare(std::uint64_t count, int decimals) {
  std::array<char, kLongestNumber> text;
  char* const end = text.data() + text.size();
  return {PutShare(end, count, decimals), end};
}

std::string FormatMean(Int128 level_sum, int decimals) {
  std::array<char, kLongestNumber> text;
  char* const end = text.data() + text.size();
  return {PutMean(end, level_sum, decimals), end};
}

std::string FormatEntry(const FDinoBaseLevelWeightEntry& entry) {
  return fmt::format("{}:{}:{}", entry.EntryWeight, entry.BaseLevelMinRange,
                     entry.BaseLevelMaxRange);
}

std::string FormatParameters(const Quillomarvence::LevelParameterSet& params) {
  return fmt::format("Chance {}, MinLevel {}, MaxLevel {}", params.Chance, params.MinLevel,
                     params.MaxLevel);
}

void WriteReport(std::ostream& out, const Distribution& distribution,
                 const Quillomarvence::LevelParameterSet& params,
                 std::span<const FDinoBaseLevelWeightEntry> entries, const ReportOptions& options) {
  Buffer buffer;
  const auto flush = [&] {
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.clear();
  };
  const auto text = [&](std::string_view piece) {
    buffer.append(piece.data(), piece.data() + piece.size());
  };

  text("parameters: ");
  text(FormatParameters(params));
  text("\nentries:");
  if (entries.empty()) text(" none (the game rolls level 1)");
  for (const auto& entry : entries) {
    fmt::format_to(fmt::appender(buffer), " {}:{}:{}", entry.EntryWeight, entry.BaseLevelMinRange,
                   entry.BaseLevelMaxRange);
    if (buffer.size() >= kFlushBytes) flush();
  }
  text("\n");
  text(kBeforeIs);
  text("\n\n");

  if (options.table) WriteTable(buffer, distribution, flush);
  const auto number = [&](auto put, auto value) {
    std::array<char, kLongestNumber> digits;
    char* const end = digits.data() + digits.size();
    buffer.append(put(end, value, kDecimals), end);
  };
  text("raised by the plugin: ");
  number(PutShare, distribution.raised);
  text("% of creatures\nmean level: ");
  number(PutMean, distribution.level_sum_before);
  text(" before, ");
  number(PutMean, distribution.level_sum_after);
  text(" after\n");
  if (options.at_least) {
    const AtLeastCounts counts = CountAtLeast(distribution, *options.at_least);
    fmt::format_to(fmt::appender(buffer), "at level {} or above: ", *options.at_least);
    number(PutShare, counts.before);
    text("% before, ");
    number(PutShare, counts.after);
    text("% after\n");
  }
  flush();
}

}  // namespace level_preview
