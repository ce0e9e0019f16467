// The console's built-in commands and its output formats.
#include "sim/console/console.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "sim/console/console_input.h"
#include "sim/game/creature.h"
#include "sim/game/game_text.h"
#include "sim/host/host.h"

namespace sim {
namespace {

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

constexpr std::size_t kBarWidth = 30;
constexpr std::int64_t kMaxBins = 20;
constexpr std::int64_t kLevelsPerLineUpTo = 25;  // ranges this small get one line per level

std::string Bar(std::int64_t count, std::int64_t largest) {
  if (count <= 0 || largest <= 0) return {};
  const auto width = static_cast<std::size_t>(
      std::max<std::int64_t>(1, count * static_cast<std::int64_t>(kBarWidth) / largest));
  return std::string(width, '#');
}

}  // namespace

int LinearToSrgb8(float linear) {
  if (!(linear > 0.0f)) return 0;
  if (linear >= 1.0f) return 255;
  const double c = linear;
  const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
  return static_cast<int>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
}

std::string FormatChatLine(const ChatLine& line, bool colour) {
  const FLinearColor& c = line.color;
  std::string text = fmt::format("chat {} {} {} {}: {}", c.R, c.G, c.B, c.A, EscapeControls(line.text));
  if (!colour) return text;
  return fmt::format("\x1b[38;2;{};{};{}m{}\x1b[0m", LinearToSrgb8(c.R), LinearToSrgb8(c.G),
                     LinearToSrgb8(c.B), text);
}

SpawnResult Spawn(std::int32_t count, const std::vector<FDinoBaseLevelWeightEntry>& entries) {
  SpawnResult result;
  result.final_levels.reserve(static_cast<std::size_t>(std::max(count, 0)));
  result.game_levels.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (std::int32_t i = 0; i < count; ++i) {
    APrimalDinoCharacter dino(entries);
    const std::int32_t level = RollBaseLevel(dino, kConsoleRollValue);
    result.final_levels.push_back(level);
    if (dino.last_game_level) result.game_levels.push_back(*dino.last_game_level);
    // A hook that never ran the game's roll changed the level by definition.
    if (!dino.last_game_level || *dino.last_game_level != level) ++result.changed;
  }
  return result;
}

std::string FormatSpawnResult(const SpawnResult& result) {
  const auto& levels = result.final_levels;
  if (levels.empty()) return "spawn 0\n";
  std::int64_t sum = 0;
  for (const auto level : levels) sum += level;
  const auto [min, max] = std::minmax_element(levels.begin(), levels.end());
  const double count = static_cast<double>(levels.size());
  std::string out = fmt::format("spawn {}: min {}, max {}, mean {:.2f}, changed {} ({:.1f}%)\n",
                                levels.size(), *min, *max, static_cast<double>(sum) / count,
                                result.changed, 100.0 * static_cast<double>(result.changed) / count);

  // Bins over the levels of both columns.
  std::int64_t low = *min;
  std::int64_t high = *max;
  if (!result.game_levels.empty()) {
    const auto [game_min, game_max] = std::minmax_element(result.game_levels.begin(), result.game_levels.end());
    low = std::min<std::int64_t>(low, *game_min);
    high = std::max<std::int64_t>(high, *game_max);
  }
  const std::int64_t span = high - low + 1;  // at most 2^32
  const std::int64_t width = span <= kLevelsPerLineUpTo ? 1 : (span + kMaxBins - 1) / kMaxBins;
  const std::int64_t bins = (span + width - 1) / width;
  std::vector<std::int64_t> game(static_cast<std::size_t>(bins));
  std::vector<std::int64_t> final(static_cast<std::size_t>(bins));
  const auto bin = [&](std::int32_t level) { return static_cast<std::size_t>((level - low) / width); };
  for (const auto level : result.game_levels) ++game[bin(level)];
  for (const auto level : levels) ++final[bin(level)];
  const std::int64_t largest = std::max(*std::max_element(game.begin(), game.end()),
                                        *std::max_element(final.begin(), final.end()));

  std::vector<std::string> labels;
  std::size_t label_width = std::string_view("level").size();
  for (std::int64_t b = 0; b < bins; ++b) {
    const std::int64_t first = low + b * width;
    const std::int64_t last = std::min(high, first + width - 1);
    labels.push_back(first == last ? fmt::format("{}", first) : fmt::format("{}..{}", first, last));
    label_width = std::max(label_width, labels.back().size());
  }
  out += fmt::format("{:>{}} {:>9}  {:<{}} {:>9}\n", "level", label_width, "game", "", kBarWidth, "final");
  for (std::size_t i = 0; i < labels.size(); ++i) {
    std::string row = fmt::format("{:>{}} {:>9}  {:<{}} {:>9}  {}", labels[i], label_width, game[i],
                                  Bar(game[i], largest), kBarWidth, final[i], Bar(final[i], largest));
    row.erase(row.find_last_not_of(' ') + 1);
    out += row + '\n';
  }
  return out;
}

Console::Console(Host& host, std::ostream& out, bool colour) : host_(host), out_(out), colour_(colour) {
  player_.chat_listener = [this](const ChatLine& line) {
    out_ << FormatChatLine(line, colour_) << '\n';
  };
}

bool Console::Execute(std::string_view line) {
  bool keep_running = true;
  try {
    keep_running = Run(line);
  } catch (const std::exception& error) {
    out_ << "error: " << error.what() << '\n';
  } catch (...) {
    out_ << "error: the command failed with an exception of unknown type\n";
  }
  out_.flush();
  return keep_running;
}

bool Console::Run(std::string_view line) {
  CheckConsoleLine(line);
  std::vector<std::string_view> words = SplitWords(line);
  if (words.empty()) return true;

  APlayerController* controller = &player_;
  std::string_view command_line = line;
  if (AsciiLower(words[0]) == "noplayer") {
    controller = nullptr;
    command_line = RestAfterFirstWord(line);
    words.erase(words.begin());
    if (words.empty()) throw ConsoleError("noplayer: missing command");
  }

  const std::string name = AsciiLower(words[0]);
  if (name == "quit") {
    if (words.size() > 1) throw ConsoleError("quit takes no arguments");
    return false;
  }
  if (name == "roll") {
    Roll(words);
  } else if (name == "spawn") {
    SpawnCommand(words);
  } else if (name == "plugins.load" || name == "plugins.unload") {
    LoadCommand(words, name == "plugins.load");
  } else if (!DispatchConsoleLine(host_, controller, command_line)) {
    out_ << "unknown command: " << line << '\n';
  }
  return true;
}

bool DispatchConsoleLine(Host& host, APlayerController* controller, std::string_view line) {
  if (!host.commands().Has(FirstWord(line))) return false;
  ScopedFString text(line);
  return host.commands().Dispatch(controller, line, text.get());
}

void Console::Roll(const std::vector<std::string_view>& words) {
  if (words.size() < 2) throw ConsoleError("roll: missing <level> (usage: roll <level> [<v> ...])");
  std::int32_t level = 0;
  std::vector<FDinoBaseLevelWeightEntry> entries;
  try {
    level = ParseLevel(words[1]);
    entries = ParseEntryTokens({words.begin() + 2, words.end()});
  } catch (const ConsoleError& error) {
    throw ConsoleError(std::string("roll: ") + error.what());
  }
  APrimalDinoCharacter dino(entries, level);
  const std::int32_t rolled = RollBaseLevel(dino, kConsoleRollValue);
  out_ << "level " << rolled << '\n';
  if (dino.last_roll_value &&
      std::memcmp(&*dino.last_roll_value, &kConsoleRollValue, sizeof(float)) != 0) {
    out_ << fmt::format("warning: the game's roll was passed {} instead of {}\n",
                        *dino.last_roll_value, kConsoleRollValue);
  }
}

void Console::SpawnCommand(const std::vector<std::string_view>& words) {
  if (words.size() < 2) throw ConsoleError("spawn: missing <count> (usage: spawn <count> [<v> ...])");
  std::int32_t count = 0;
  std::vector<FDinoBaseLevelWeightEntry> entries;
  try {
    count = ParseSpawnCount(words[1]);
    entries = ParseEntryTokens({words.begin() + 2, words.end()});
  } catch (const ConsoleError& error) {
    throw ConsoleError(std::string("spawn: ") + error.what());
  }
  out_ << FormatSpawnResult(Spawn(count, entries));
}

void Console::LoadCommand(const std::vector<std::string_view>& words, bool load) {
  const char* command = load ? "plugins.load" : "plugins.unload";
  if (words.size() != 2) throw ConsoleError(fmt::format("usage: {} <Name>", command));
  const std::string name(words[1]);
  const PluginResult result = load ? host_.plugins().Attach(name) : host_.plugins().Detach(name);
  if (!result.ok) throw ConsoleError(fmt::format("{}: {}", command, result.message));
  out_ << fmt::format("plugin {} {}\n", name, load ? "loaded" : "unloaded");
}

}  // namespace sim
