// The console's built-in commands and its output formats.
#include "sim/console/console.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/system_text.h"
#include "base/utf.h"
#include "sim/console/console_input.h"
#include "sim/game/creature.h"
#include "sim/game/game_text.h"
#include "sim/host/host.h"
#include "sim/host/shared_library.h"

namespace sim {
namespace {

// Makes any text fit on one line of the log or the console. Newline, carriage return and tab get
// their short escapes, and other bytes below 0x20 and 0x7F become two hex digits, so an escape
// byte is shown as \x1b. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable. A
// backslash is not doubled, so the result is for reading and cannot be decoded back with
// certainty.
std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative, pass the `< 0x20` test and be
    // escaped; the cast prevents that.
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

// While it lives, what is written to `stream` goes on to the stream's own buffer as before and is
// also kept, so that the log can say what a command answered.
class CopiedOutput {
 public:
  // The copy takes the stream's present buffer as its target before Swap puts the copy in its
  // place.
  explicit CopiedOutput(std::ostream& stream) : stream_(stream), copy_(stream.rdbuf()) {
    Swap(&copy_);
  }
  // Members are destroyed after this body runs, so the stream has its own buffer back before the
  // copy goes away. The stream must outlive this object.
  ~CopiedOutput() { Swap(copy_.target()); }
  CopiedOutput(const CopiedOutput&) = delete;
  CopiedOutput& operator=(const CopiedOutput&) = delete;

  const std::string& text() const { return copy_.text(); }

 private:
  class Copy final : public std::streambuf {
   public:
    explicit Copy(std::streambuf* target) : target_(target) {}
    std::streambuf* target() const { return target_; }
    const std::string& text() const { return text_; }

   protected:
    // The copy sets up no put area, so single characters arrive here and blocks in xsputn; both
    // must record and forward. An eof argument carries no character and just reports success.
    int_type overflow(int_type c) override {
      if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
      text_.push_back(traits_type::to_char_type(c));
      // The target's own result is returned, so the stream still notices a failed write. The
      // character has been kept by then, so the kept text may hold more than the target accepted.
      return target_->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
      text_.append(text, static_cast<std::size_t>(count));
      return target_->sputn(text, count);
    }
    // Without this, flushing the stream would stop at the copy and never reach the real buffer.
    int sync() override { return target_->pubsync(); }

   private:
    std::streambuf* target_;
    std::string text_;
  };

  // rdbuf clears the stream's state; a failed write's mark on it is kept.
  void Swap(std::streambuf* buffer) {
    // The state is read before rdbuf resets it and set again afterwards, both when the copy goes
    // in and when it comes out.
    const std::ios::iostate state = stream_.rdstate();
    stream_.rdbuf(buffer);
    stream_.setstate(state);
  }

  std::ostream& stream_;
  Copy copy_;
};

// What the log says a command answered: its first line as the console showed it, without a
// terminal's colour swatch, and how many lines followed. Lines of the trace are not answers.
std::string AnswerText(std::string_view command, std::string_view output) {
  // These are views into `output`, so nothing is copied until the answer is formatted.
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    // The last line may lack a newline: find then gives npos, which is cut to the size here and
    // again in the step below. For "a\nb" the first pass takes "a" and removes two characters, the
    // second takes "b" and removes one. A final newline adds no empty line.
    const std::size_t end = std::min(output.find('\n'), output.size());
    std::string_view shown = output.substr(0, end);
    output.remove_prefix(std::min(end + 1, output.size()));
    if (shown.starts_with("host: ")) continue;
    // A swatch: an escape sequence, two blanks, the reset sequence and a blank.
    if (shown.starts_with("\x1b[")) {
      // The swatch ends with the five characters searched for here, as FormatChatLine writes them.
      // If that format changes, this cut must change with it, or the escape codes end up in the
      // log.
      const std::size_t reset = shown.find("\x1b[0m ");
      if (reset != std::string_view::npos) shown.remove_prefix(reset + 5);
    }
    lines.push_back(shown);
  }
  if (lines.empty()) return fmt::format("{} answered nothing", EscapeControls(command));
  std::string text =
      fmt::format("{} answered: {}", EscapeControls(command), EscapeControls(lines.front()));
  if (lines.size() > 1) {
    text += fmt::format(" (and {} more line{})", lines.size() - 1, lines.size() == 2 ? "" : "s");
  }
  return text;
}

constexpr std::size_t kBarWidth = 16;
constexpr std::int64_t kMaxBuckets = 20;
constexpr std::int64_t kLevelsPerLineUpTo = 25;  // ranges this small get one line per level

// `count` as a bar of `mark`s, `largest` filling kBarWidth; any count above 0 shows.
std::string Bar(std::int64_t count, std::int64_t largest, char mark) {
  // The division rounds down, so 50 of 100 gives 8 marks, while 1 of 100 would give 0 and is
  // lifted to 1. A `largest` of 0 leaves here before the division.
  if (count <= 0 || largest <= 0) return {};
  const auto width = static_cast<std::size_t>(
      std::max<std::int64_t>(1, count * static_cast<std::int64_t>(kBarWidth) / largest));
  return std::string(width, mark);
}

// C++ division rounds toward zero, which would put levels on both sides of zero into one bucket.
// For -1 and 5 the quotient is 0, and 0 * 5 is above -1, so the result is -1. The correction holds
// for a positive divisor only.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return quotient * divisor > value ? quotient - 1 : quotient;
}

// The first of the buckets k*width+1 .. (k+1)*width that holds `level`.
std::int64_t BucketOf(std::int64_t level, std::int64_t width) { return FloorDiv(level - 1, width); }

// The bucket width: one level a line for small ranges, else the smallest of 2, 5, 10, 20, 50, ...
// that needs at most kMaxBuckets buckets.
std::int64_t BucketWidth(std::int64_t low, std::int64_t high) {
  // This test comes before the bucket limit, so a range of 21 to 25 levels gets more than
  // kMaxBuckets lines on purpose.
  if (high - low + 1 <= kLevelsPerLineUpTo) return 1;
  // For 30 to 150, width 2 needs 61 buckets and width 5 needs 25, so width 10 with 13 buckets is
  // chosen. The loop ends because a growing width brings any range down to one bucket, or to two
  // when it spans zero and one.
  for (std::int64_t decade = 1;; decade *= 10) {
    for (const std::int64_t step : {2, 5, 10}) {
      const std::int64_t width = step * decade;
      if (BucketOf(high, width) - BucketOf(low, width) + 1 <= kMaxBuckets) return width;
    }
  }
}

std::string LevelRange(std::span<const std::int32_t> levels) {
  // An empty list is a normal case: the levels before are empty when the game rolled none of the
  // creatures.
  if (levels.empty()) return "none";
  const auto [min, max] = std::minmax_element(levels.begin(), levels.end());
  return *min == *max ? fmt::format("{}", *min) : fmt::format("{}..{}", *min, *max);
}

std::string MeanLevel(std::span<const std::int32_t> levels) {
  if (levels.empty()) return "none";
  std::int64_t sum = 0;  // at most 10^7 levels of at most 2^31 each
  for (const auto level : levels) sum += level;
  return fmt::format("{:.2f}", static_cast<double>(sum) / static_cast<double>(levels.size()));
}

// The built-in commands as `help` lists them: usage and what each does.
constexpr std::pair<const char*, const char*> kBuiltIns[] = {
    {"roll <level> [<v> ...]", "one creature whose game roll gives <level>, through any hook"},
    {"spawn <count> [<v> ...]", "<count> creatures rolled by the game: levels before and after"},
    {"plugins.list", "each plugin found and its state"},
    {"plugins.load <Name>", "load a plugin"},
    {"plugins.unload <Name>", "unload a plugin"},
    {"noplayer <command>", "issue <command> with no player"},
    {"help", "this list (also ?)"},
    {"quit", "unload every plugin and exit"},
};

}  // namespace

int LinearToSrgb8(float linear) {
  // Written as a negated comparison so that NaN, which compares false with everything, gives 0
  // here and does not reach lround.
  if (!(linear > 0.0f)) return 0;
  if (linear >= 1.0f) return 255;
  const double c = linear;
  // The sRGB transfer curve: a straight line near black and a power curve above it. A linear 0.5
  // encodes to about 0.735, which becomes 188.
  const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
  return static_cast<int>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
}

std::string FormatChatLine(const ChatLine& line, bool colour) {
  const FLinearColor& c = line.color;
  // The components are printed as they came, even outside 0 to 1; only the swatch below is
  // converted to 8 bits. The message is escaped, so one chat line stays one output line.
  std::string text =
      fmt::format("chat {} {} {} {}: {}", c.R, c.G, c.B, c.A, EscapeControls(line.text));
  if (!colour) return text;
  return fmt::format("\x1b[48;2;{};{};{}m  \x1b[0m {}", LinearToSrgb8(c.R), LinearToSrgb8(c.G),
                     LinearToSrgb8(c.B), text);
}

SpawnResult Spawn(std::int32_t count, const std::vector<FDinoBaseLevelWeightEntry>& entries) {
  SpawnResult result;
  // A negative count would turn into a huge size in the cast, so it is raised to 0; the loop then
  // does not run and the result is empty.
  result.after.reserve(static_cast<std::size_t>(std::max(count, 0)));
  result.before.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (std::int32_t i = 0; i < count; ++i) {
    // Each roll gets a new creature, so `last_game_level` can't be left over from the roll before.
    APrimalDinoCharacter dino(entries);
    const std::int32_t level = RollBaseLevel(dino, kConsoleRollValue);
    result.after.push_back(level);
    // With no game level there is nothing to compare with. Such a creature counts in `after` but
    // not in `before`, so the two lists may differ in length and must not be paired by index.
    if (!dino.last_game_level) {
      ++result.not_rolled;
      continue;
    }
    const std::int32_t game_level = *dino.last_game_level;
    result.before.push_back(game_level);
    if (level > game_level) {
      // Raised creatures are kept by the level they ended at, because the table shows them per
      // bucket; for lowered ones the count is enough.
      result.raised.push_back(level);
    } else if (level < game_level) {
      ++result.lowered;
    }
  }
  return result;
}

std::string FormatPercent(std::int64_t part, std::int64_t whole) {
  if (part <= 0 || whole <= 0) return "0%";
  // "0%" and "100%" are kept for exactly none and exactly all; everything between gets enough
  // digits to differ from both.
  if (part >= whole) return "100%";
  const double share = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  // The smaller of the share and what it leaves out keeps one significant digit.
  const double smaller = std::min(share, 100.0 - share);
  // For 1 of 3000 the share is 0.0333, so one decimal is not enough and two give "0.03%". For 2999
  // of 3000 the remainder of 0.0333 decides, giving "99.97%". The limit of 20 ends the loop if the
  // remainder has been rounded to 0.
  int decimals = 1;
  while (decimals < 20 && smaller * std::pow(10.0, decimals) < 1.0) ++decimals;
  std::string text = fmt::format("{:.{}f}", share, decimals);
  // Rounding up may have carried into the digit before: 0.096 is 0.1, not 0.10.
  if (decimals > 1 && text.ends_with('0')) text = fmt::format("{:.{}f}", share, decimals - 1);
  // An exact half may round to 0 or 100 itself; one digit more tells it apart.
  if (text.starts_with("100") || text.find_first_not_of("0.") == std::string::npos) {
    text = fmt::format("{:.{}f}", share, decimals + 1);
  }
  return text + "%";
}

std::string FormatSpawnResult(const SpawnResult& result) {
  const std::int64_t count = static_cast<std::int64_t>(result.after.size());
  // The code below dereferences the smallest and largest elements of `after`, which an empty list
  // does not have.
  if (count == 0) return "spawn 0\n";
  const auto raised = static_cast<std::int64_t>(result.raised.size());
  std::string out = fmt::format(
      "spawn {}: levels {} before, {} after; mean {} before, {} after; raised {} ({})", count,
      LevelRange(result.before), LevelRange(result.after), MeanLevel(result.before),
      MeanLevel(result.after), raised, FormatPercent(raised, count));
  if (result.lowered > 0)
    out += fmt::format("; lowered {} ({})", result.lowered, FormatPercent(result.lowered, count));
  if (result.not_rolled > 0) out += fmt::format("; not rolled by the game {}", result.not_rolled);
  out += '\n';

  // Whole buckets over the levels of both columns.
  std::int64_t low = *std::min_element(result.after.begin(), result.after.end());
  std::int64_t high = *std::max_element(result.after.begin(), result.after.end());
  // The range must cover both columns, or a game level outside the final levels would index past
  // the counters. `raised` needs no check of its own, as its levels are also in `after`.
  if (!result.before.empty()) {
    const auto [min, max] = std::minmax_element(result.before.begin(), result.before.end());
    low = std::min<std::int64_t>(low, *min);
    high = std::max<std::int64_t>(high, *max);
  }
  const std::int64_t width = BucketWidth(low, high);
  // Bucket numbers are absolute, so the first one is subtracted to index from 0. Levels 30 to 150
  // at width 10 use buckets 2 to 14: 13 lines, labelled 21..30 to 141..150.
  const std::int64_t first = BucketOf(low, width);
  const auto buckets = static_cast<std::size_t>(BucketOf(high, width) - first + 1);
  std::vector<std::int64_t> before(buckets), after(buckets), raised_to(buckets);
  const auto index = [&](std::int32_t level) {
    return static_cast<std::size_t>(BucketOf(level, width) - first);
  };
  for (const auto level : result.before) ++before[index(level)];
  for (const auto level : result.after) ++after[index(level)];
  for (const auto level : result.raised) ++raised_to[index(level)];
  // Before and after share one scale so that their bars can be compared. Raised creatures get
  // their own, since they may be few beside the total.
  const std::int64_t largest = std::max(*std::max_element(before.begin(), before.end()),
                                        *std::max_element(after.begin(), after.end()));
  const std::int64_t largest_raised = *std::max_element(raised_to.begin(), raised_to.end());

  std::vector<std::string> labels;
  std::size_t label_width = std::string_view("level").size();
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::int64_t from = (first + static_cast<std::int64_t>(b)) * width + 1;
    labels.push_back(width == 1 ? fmt::format("{}", from)
                                : fmt::format("{}..{}", from, from + width - 1));
    label_width = std::max(label_width, labels.back().size());
  }
  // Six is the length of the headings "before" and "raised"; longer counts widen the columns.
  const std::size_t count_width = std::max<std::size_t>(6, fmt::formatted_size("{}", largest));
  // The heading and the data lines both go through here, which keeps them aligned. The raised
  // column is left out altogether when no creature was raised.
  const auto row = [&](std::string_view label, std::string_view a, std::string_view a_bar,
                       std::string_view b, std::string_view b_bar, std::string_view c,
                       std::string_view c_bar) {
    std::string text = fmt::format("{:>{}}  {:>{}} {:<{}}  {:>{}} {:<{}}", label, label_width, a,
                                   count_width, a_bar, kBarWidth, b, count_width, b_bar, kBarWidth);
    if (raised > 0) text += fmt::format("  {:>{}} {}", c, count_width, c_bar);
    // The padding after the last bar is cut off. The label is never empty, so there is always a
    // character to stop at.
    text.erase(text.find_last_not_of(' ') + 1);
    return text + '\n';
  };
  out += row("level", "before", "", "after", "", "raised", "");
  for (std::size_t b = 0; b < buckets; ++b) {
    out += row(labels[b], fmt::format("{}", before[b]), Bar(before[b], largest, '#'),
               fmt::format("{}", after[b]), Bar(after[b], largest, '#'),
               fmt::format("{}", raised_to[b]), Bar(raised_to[b], largest_raised, '+'));
  }
  out += fmt::format("full bar: {} creatures (before, after)", largest);
  if (raised > 0) out += fmt::format(", {} (raised)", largest_raised);
  return out + '\n';
}

Console::Console(Host& host, std::ostream& out, std::ostream* hints, bool colour)
    : host_(host), out_(out), hints_(hints), colour_(colour) {
  // The listener holds `this`, so a Console that was copied or moved would leave it pointing at
  // the former object.
  player_.chat_listener = [this](const ChatLine& line) {
    out_ << FormatChatLine(line, colour_) << '\n';
    // Run compares this count before and after a plugin command to tell whether a chat line was
    // shown.
    ++chat_lines_shown_;
  };
}

bool Console::Execute(std::string_view line) {
  // The operator's action goes into the log before it runs, so that a line it makes a plugin log
  // comes after it; what it answered follows.
  const std::vector<std::string_view> words = SplitWords(line);
  if (!words.empty()) host_.log().Log(spdlog::level::info, "Console: " + EscapeControls(line));
  bool keep_running = true;
  {
    // Set up before the try, so that error messages written by the handlers are part of the logged
    // answer too.
    const CopiedOutput answer(out_);
    try {
      // If Run throws, `keep_running` stays true: a failed command is reported and the console
      // goes on.
      keep_running = Run(line);
    } catch (const std::exception& error) {
      out_ << "error: " << error.what() << '\n';
    } catch (...) {
      out_ << "error: the command failed with an exception of unknown type\n";
    }
    out_.flush();
    // Blank lines leave no log entry, and `quit` leaves only the one made before it ran.
    if (!words.empty() && keep_running) {
      // The answer is logged under the command that ran, so "noplayer help" appears as help. A
      // lone "noplayer" has no second word and is logged under its own name.
      const bool no_player = words.size() > 1 && base::AsciiLower(words[0]) == "noplayer";
      host_.log().Log(spdlog::level::info,
                      AnswerText(no_player ? words[1] : words[0], answer.text()));
    }
  }
  return keep_running;
}

bool Console::Run(std::string_view line) {
  CheckConsoleLine(line);
  std::vector<std::string_view> words = SplitWords(line);
  if (words.empty()) return true;

  APlayerController* controller = &player_;
  std::string_view command_line = line;
  if (base::AsciiLower(words[0]) == "noplayer") {
    // The prefix has to come off both forms of the line: the built-ins read `words`, while plugin
    // commands receive `command_line`. Built-ins do not use the controller, so they run the same
    // with or without the prefix.
    controller = nullptr;
    command_line = RestAfterFirstWord(line);
    words.erase(words.begin());
    if (words.empty()) throw InputError("noplayer: missing command");
  }

  // Built-ins match in any letter case and are tried first, so a plugin command of the same name
  // is not reached from here.
  const std::string name = base::AsciiLower(words[0]);
  if (name == "quit") {
    if (words.size() > 1) throw InputError("quit takes no arguments");
    return false;
  }
  if (name == "help" || name == "?") {
    if (words.size() > 1) throw InputError(fmt::format("{} takes no arguments", words[0]));
    Help();
  } else if (name == "roll") {
    Roll(words);
  } else if (name == "spawn") {
    SpawnCommand(words);
  } else if (name == "plugins.list") {
    if (words.size() > 1) throw InputError("plugins.list takes no arguments");
    ListPlugins();
  } else if (name == "plugins.load" || name == "plugins.unload") {
    LoadCommand(words, name == "plugins.load");
  } else {
    // Taken before the dispatch, so an unchanged count afterwards means this command showed no
    // chat line.
    const std::int64_t shown = chat_lines_shown_;
    if (!DispatchConsoleLine(host_, controller, command_line)) {
      out_ << "unknown command: " << line << '\n';
      HintUnloadedPlugin(words[0]);
    } else if (controller == nullptr && chat_lines_shown_ == shown && hints_ != nullptr) {
      *hints_ << fmt::format("note: {} ran with no player, so no chat line was shown\n", words[0]);
    }
  }
  return true;
}

std::vector<std::string> Console::CommandNames() const {
  std::vector<std::string> names;
  // The name is the first word of the usage text, "roll" from "roll <level> [<v> ...]", so each
  // table entry must start with its command. The alias "?" is not listed.
  for (const auto& [usage, what] : kBuiltIns) names.emplace_back(FirstWord(usage));
  for (auto& name : host_.commands().Names()) names.push_back(std::move(name));
  return names;
}

void Console::Help() {
  out_ << "built-in commands:\n";
  for (const auto& [usage, what] : kBuiltIns) out_ << fmt::format("  {:<25} {}\n", usage, what);
  const std::vector<std::string> names = host_.commands().Names();
  out_ << (names.empty() ? "plugin commands: none\n" : "plugin commands:\n");
  for (const auto& name : names) out_ << "  " << name << '\n';
}

void Console::ListPlugins() {
  const std::vector<PluginStatus> statuses = host_.plugins().Statuses();
  if (statuses.empty())
    out_ << fmt::format("no plugins in {}\n",
                        base::PathForMessage(host_.plugins().PluginsFolder()));
  for (const auto& status : statuses) {
    // Only a library that carries a version (a Windows DLL's resource) shows one.
    const std::string version =
        status.version.empty() ? "" : fmt::format(" (version {})", status.version);
    switch (status.state) {
      case PluginState::kLoaded:
        out_ << fmt::format("plugin {}: loaded{}\n", status.name, version);
        break;
      case PluginState::kFailed:
        out_ << fmt::format("plugin {}: failed to load: {}{}\n", status.name, status.failure,
                            version);
        break;
      case PluginState::kUnloaded:
        out_ << fmt::format("plugin {}: unloaded{}\n", status.name, version);
        break;
    }
  }
}

namespace {

// level-preview as a command line names it: by its path beside the running server, as every
// package and the build lay them out, quoted for the shell; by its name where it is not there.
std::string LevelPreviewCommand() {
  const std::filesystem::path folder = base::RunningProgramFolder();
  const std::filesystem::path beside = folder / base::ProgramFileName("level-preview");
  // With an empty folder the path would be just the program's file name, looked up in the current
  // directory, so that case is ruled out first.
  if (folder.empty() || !IsRegularFile(beside)) return "level-preview";
  return base::QuotedForShell(base::PathForMessage(beside));
}

}  // namespace

// What follows the reason a plugin did not start: what to do about the file that failed, each
// command as the system's shell runs it pasted, and how to load the plugin again. A library the
// system refused is to be copied again; a start-up the plugin reported failed most often lies in
// its levels.json, explained line by line and its certain repairs made by level-preview, or copied
// from the sample beside it where there is none.
std::string Console::AfterFailedStart(const PluginStatus& status) const {
  std::string text;
  // Both levels.json and its sample are looked for in the folder that holds the plugin file.
  const std::filesystem::path folder = host_.plugins().PluginPath(status.name).parent_path();
  const std::filesystem::path config = folder / "levels.json";
  const std::filesystem::path sample = folder / "levels.json.sample";
  // The cases run from the library to an existing levels.json to a sample alone. A failure that
  // fits none of them gets only the closing line on loading again.
  if (status.failed_in == LoadFailure::kLibrary) {
    text = fmt::format("  its plugin file could not be loaded: copy {} again\n",
                       base::PathForMessage(host_.plugins().PluginPath(status.name)));
  } else if (status.failed_in == LoadFailure::kStartUp && IsRegularFile(config)) {
    const std::string level_preview = LevelPreviewCommand();
    const std::string shown = base::QuotedForShell(base::PathForMessage(config));
    text = fmt::format(
        "  to see what is wrong in its file: {0} check {1}\n"
        "  to repair what has one meaning (the old file kept beside it as levels.json.bak): "
        "{0} check --fix {1}\n",
        level_preview, shown);
  } else if (status.failed_in == LoadFailure::kStartUp && IsRegularFile(sample)) {
    text = fmt::format(
        "  it has no levels.json; to start from the sample: {}\n",
        base::ShellCopyCommand(base::PathForMessage(sample), base::PathForMessage(config)));
  }
  return text + fmt::format("  once that is fixed, load it with: plugins.load {}\n", status.name);
}

void Console::HintFailedPlugins() {
  // Hints are optional; a Console made without a hints stream stays silent here.
  if (hints_ == nullptr) return;
  for (const auto& status : host_.plugins().Statuses()) {
    if (status.state != PluginState::kFailed) continue;
    *hints_ << fmt::format("plugin {} did not start: {}\n", status.name, status.failure)
            << AfterFailedStart(status);
  }
}

// A command named "<Plugin>.<...>" of a plugin that is not loaded: says why it is unknown.
void Console::HintUnloadedPlugin(std::string_view command) {
  const auto dot = command.find('.');
  if (hints_ == nullptr || dot == std::string_view::npos) return;
  // The part before the first dot is compared with plugin names without regard to case. A loaded
  // plugin gets no note, as then only the command itself is unknown.
  const std::string prefix = base::AsciiLower(command.substr(0, dot));
  for (const auto& status : host_.plugins().Statuses()) {
    if (base::AsciiLower(status.name) != prefix) continue;
    if (status.state == PluginState::kFailed) {
      *hints_ << fmt::format("note: plugin {} is not loaded, its start-up failed: {}\n",
                             status.name, status.failure)
              << AfterFailedStart(status);
    } else if (status.state == PluginState::kUnloaded) {
      *hints_ << fmt::format("note: plugin {} is not loaded; load it with: plugins.load {}\n",
                             status.name, status.name);
    }
  }
}

bool DispatchConsoleLine(Host& host, APlayerController* controller, std::string_view line) {
  // An unknown name returns before the text is converted, and Run then reports it.
  if (!host.commands().Has(FirstWord(line))) return false;
  // A named local, so the converted text lives until Dispatch has returned.
  ScopedFString text(line);
  return host.commands().Dispatch(controller, line, text.get());
}

void Console::Roll(const std::vector<std::string_view>& words) {
  if (words.size() < 2) throw InputError("roll: missing <level> (usage: roll <level> [<v> ...])");
  std::int32_t level = 0;
  std::vector<FDinoBaseLevelWeightEntry> entries;
  // Parse errors are thrown again with the command's name in front; Execute prints them as "error:
  // roll: ...".
  try {
    level = ParseLevel(words[1]);
    // At least two words are certain by now, so the range is valid; it is empty when no entries
    // were typed.
    entries = ParseEntryTokens({words.begin() + 2, words.end()});
  } catch (const InputError& error) {
    throw InputError(std::string("roll: ") + error.what());
  }
  APrimalDinoCharacter dino(entries, level);
  const std::int32_t rolled = RollBaseLevel(dino, kConsoleRollValue);
  out_ << "level " << rolled << '\n';
  // The bits are compared rather than the values, so that 0 and -0 count as different and a NaN is
  // judged by its exact pattern. If no roll value was recorded, there is nothing to check.
  if (dino.last_roll_value &&
      std::memcmp(&*dino.last_roll_value, &kConsoleRollValue, sizeof(float)) != 0) {
    out_ << fmt::format("warning: the game's roll was passed {} instead of {}\n",
                        *dino.last_roll_value, kConsoleRollValue);
  }
}

void Console::SpawnCommand(const std::vector<std::string_view>& words) {
  if (words.size() < 2) throw InputError("spawn: missing <count> (usage: spawn <count> [<v> ...])");
  std::int32_t count = 0;
  std::vector<FDinoBaseLevelWeightEntry> entries;
  try {
    // The count and entries are both parsed before any creature is made, so a mistyped entry
    // spawns nothing.
    count = ParseSpawnCount(words[1]);
    entries = ParseEntryTokens({words.begin() + 2, words.end()});
  } catch (const InputError& error) {
    throw InputError(std::string("spawn: ") + error.what());
  }
  out_ << FormatSpawnResult(Spawn(count, entries));
}

void Console::LoadCommand(const std::vector<std::string_view>& words, bool load) {
  const char* command = load ? "plugins.load" : "plugins.unload";
  if (words.size() != 2) throw InputError(fmt::format("usage: {} <Name>", command));
  const std::string name(words[1]);
  const PluginResult result = load ? host_.plugins().Attach(name) : host_.plugins().Detach(name);
  // Thrown rather than printed, so a refused load or unload takes the same path to the operator as
  // a mistyped command.
  if (!result.ok) throw InputError(fmt::format("{}: {}", command, result.message));
  // The name comes from the result, not from the typed word.
  out_ << fmt::format("plugin {} {}\n", result.name, load ? "loaded" : "unloaded");
}

}  // namespace sim
