// Text output of the preview, with exact rational shares rounded once for printing.
#include "tools/level_preview/report.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include <fmt/format.h>

namespace level_preview {
namespace {

// Shares and means stay exact integers until the last step: a count or sum is scaled by a power of
// ten, divided once with rounding, and split into digits as text. The scaled product can exceed 64
// bits, hence this type.
__extension__ using UInt128 = unsigned __int128;

constexpr int kCombinationBits = 60;
// RoundedQuotient divides by shift and mask, which equals division by kCombinations only while
// this holds.
static_assert(kCombinations == std::uint64_t{1} << kCombinationBits);

// round(value / 2^60), halves up; value < 2^124 so nothing overflows.
std::uint64_t RoundedQuotient(UInt128 value) {
  const UInt128 quotient = value >> kCombinationBits;
  const UInt128 remainder = value & (UInt128{kCombinations} - 1);
  // A remainder of exactly half rounds up: 3 * 2^59 has quotient 1 and remainder 2^59, giving 2.
  const UInt128 rounded = quotient + (remainder >= UInt128{kCombinations} / 2 ? 1 : 0);
  return static_cast<std::uint64_t>(rounded);
}

std::uint64_t Scale(int decimals) {
  // The upper limit also backs the overflow bounds worked out in FormatShare and FormatMean.
  if (decimals < 0 || decimals > kMaxDecimals) throw std::invalid_argument("decimals out of range");
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  return scale;
}

// `scaled` / 10^decimals with exactly `decimals` digits after the point (none: no point).
std::string FixedPoint(std::uint64_t scaled, int decimals) {
  const std::uint64_t scale = Scale(decimals);
  if (decimals == 0) return fmt::format("{}", scaled);
  // The remainder is zero-padded to `decimals` digits, or 50 at six decimals would read 0.50
  // instead of 0.000050.
  return fmt::format("{}.{:0{}}", scaled / scale, scaled % scale, decimals);
}

}  // namespace

// A quarter of the combinations, 2^58, scales to 25000000 at six decimals and prints as
// "25.000000".
std::string FormatShare(std::uint64_t count, int decimals) {
  // count <= 2^60, so count * 100 * 10^9 < 2^104.
  const std::uint64_t scaled = RoundedQuotient(UInt128{count} * 100u * Scale(decimals));
  // FixedPoint(1) is the smallest printable step, so the bound follows `decimals`; a zero count
  // still prints as plain zero.
  if (scaled == 0 && count != 0) return "<" + FixedPoint(1, decimals);
  return FixedPoint(scaled, decimals);
}

std::string FormatMean(Int128 level_sum, int decimals) {
  // Rounding the magnitude and restoring the sign afterwards sends negative halves away from zero.
  const bool negative = level_sum < 0;
  // |level_sum| <= 2^31 * 2^60, far from the int128 limits, so the negation is defined, and
  // times 10^9 it stays below 2^121.
  const UInt128 magnitude = static_cast<UInt128>(negative ? -level_sum : level_sum);
  const std::uint64_t scaled = RoundedQuotient(magnitude * Scale(decimals));
  // The sign is dropped when the result rounds to zero, so "-0.000000" is not printed.
  return (negative && scaled != 0 ? "-" : "") + FixedPoint(scaled, decimals);
}

std::string FormatEntry(const FDinoBaseLevelWeightEntry& entry) {
  return fmt::format("{}:{}:{}", entry.EntryWeight, entry.BaseLevelMinRange, entry.BaseLevelMaxRange);
}

std::string FormatParameters(const Quillomarvence::LevelParameterSet& params) {
  return fmt::format("Chance {}, MinLevel {}, MaxLevel {}", params.Chance, params.MinLevel, params.MaxLevel);
}

std::string FormatReport(const Distribution& distribution, const Quillomarvence::LevelParameterSet& params,
                         std::span<const FDinoBaseLevelWeightEntry> entries) {
  std::string out = "parameters: " + FormatParameters(params) + "\n";
  out += "entries:";
  if (entries.empty()) out += " none (the game rolls level 1)";
  for (const auto& entry : entries) out += " " + FormatEntry(entry);
  out += "\n\n";

  // The widest level is measured before any row is printed; the header's five letters are the
  // minimum.
  std::size_t level_width = 5;  // "level"
  for (const LevelRow& row : distribution.rows) {
    level_width = std::max(level_width, fmt::formatted_size("{}", row.level));
  }
  // Widths pad but do not cut: at nine decimals "100.000000000" takes 13 characters and would
  // break the alignment.
  constexpr std::size_t kShareWidth = 12;  // "before (%)", "<0.000001", "100.000000"
  out += fmt::format("{:>{}}  {:>{}}  {:>{}}\n", "level", level_width, "before (%)", kShareWidth, "after (%)",
                     kShareWidth);
  for (const LevelRow& row : distribution.rows) {
    out += fmt::format("{:>{}}  {:>{}}  {:>{}}\n", row.level, level_width, FormatShare(row.before),
                       kShareWidth, FormatShare(row.after), kShareWidth);
  }
  out += "\n";
  out += fmt::format("raised by the plugin: {}% of creatures\n", FormatShare(distribution.raised));
  out += fmt::format("mean level: {} before, {} after\n", FormatMean(distribution.level_sum_before),
                     FormatMean(distribution.level_sum_after));
  return out;
}

}  // namespace level_preview
