// level-preview check: the plugin's reader and conversions run on a file, each finding explained.
#include "tools/level_preview/check/check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <ostream>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/file_kind.h"
#include "base/utf.h"
#include "core/base_level_adjustment.h"
#include "core/config_reader.h"
#include "host/host_extensions.h"
#include "tools/level_preview/check/read_report.h"
#include "tools/level_preview/check/text_encoding.h"
#include "tools/level_preview/preview/distribution.h"
#include "tools/level_preview/preview/report.h"

namespace level_preview {
namespace {

using json = nlohmann::json;
using Quillomarvence::IsJsonSpace;
using Severity = CheckProblem::Severity;

constexpr std::string_view kChance = "Chance";
constexpr std::string_view kMinLevel = "MinLevel";
constexpr std::string_view kMaxLevel = "MaxLevel";
constexpr std::string_view kKeys[] = {kChance, kMinLevel, kMaxLevel};

// Bytes of a key or a value quoted in a message; longer ones are cut.
constexpr std::size_t kQuotedUpTo = 40;

// `text` cut to kQuotedUpTo bytes on a character boundary.
std::string_view Cut(std::string_view text, bool& cut) {
  cut = text.size() > kQuotedUpTo;
  return base::Utf8Prefix(text, kQuotedUpTo);
}

// A key as JSON writes it, in quotes with its escapes; a long one cut, "..." marking the cut.
std::string QuotedKey(const std::string& key) {
  bool cut = false;
  const std::string_view kept = Cut(key, cut);
  std::string quoted = json(std::string(kept)).dump();
  if (cut) quoted.insert(quoted.size() - 1, "...");
  return quoted;
}

// The value at `at` as the file writes it: a string with its quotes, a number or literal up to
// the next separator; a long one cut, "..." marking the cut.
std::string WrittenValue(const std::string& text, std::size_t at) {
  std::size_t end = at;
  if (at < text.size() && text[at] == '"') {
    for (end = at + 1; end < text.size(); ++end) {
      if (text[end] == '\\') {
        ++end;
      } else if (text[end] == '"') {
        ++end;
        break;
      }
    }
  } else {
    while (end < text.size() && !IsJsonSpace(static_cast<unsigned char>(text[end])) &&
           text[end] != '\0' && std::strchr(",:[]{}\"", text[end]) == nullptr) {
      ++end;
    }
  }
  end = std::min(end, text.size());
  bool cut = false;
  std::string written(
      Cut(std::string_view(text).substr(std::min(at, end), end - std::min(at, end)), cut));
  if (cut) written += "...";
  return written;
}

// Of the plugin's draw combinations, those that raise a roll below MinLevel for `chance`: the
// preview's own count.
std::uint64_t RaisingFor(float chance) {
  return RaisingCombinations(AdjustmentFor(0, Quillomarvence::LevelParameterSet{chance, 1, 1}));
}

// What Chance does to the rolls below MinLevel, from the share of the plugin's draw combinations
// that raise one. The share is exact; one that would read as 0 % or 100 % but is not (as from
// Chance 0.99 up to 1, where only the highest draw fails) is said as a count of the 32768 values
// of the draw.
std::string ChanceText(const Quillomarvence::LevelParameterSet& values, std::uint64_t raising) {
  constexpr std::uint64_t kDrawValues = std::uint64_t{Platform::kRandMax} + 1;
  constexpr const char* kTest = "a draw between 0 and 0.99 must fall below Chance";
  const std::string chance = fmt::format("Chance {}", values.Chance);
  if (values.MinLevel == std::numeric_limits<std::int32_t>::min()) {
    return fmt::format("no roll lies below MinLevel {}: {} raises nothing", values.MinLevel,
                       chance);
  }
  const std::string below = fmt::format("the rolls below MinLevel {}", values.MinLevel);
  if (raising == kDrawPairs) {
    return fmt::format(
        "{} raises every roll below MinLevel {} (every draw between 0 and 0.99 "
        "falls below it)",
        chance, values.MinLevel);
  }
  if (raising == 0) {
    return fmt::format("{} raises none of {} (no draw between 0 and 0.99 falls below it)", chance,
                       below);
  }
  // Each value of the first draw stands for kDrawPairs / kDrawValues combinations.
  const std::uint64_t draws = raising / (kDrawPairs / kDrawValues);
  const std::string share = FormatShare(raising * kDrawPairs, 1);
  if (share == "100.0") {
    const std::uint64_t kept = kDrawValues - draws;
    return fmt::format("{} raises all but {} in {} of {} ({}; {} not)", chance, kept, kDrawValues,
                       below, kTest, kept == 1 ? "the highest draw does" : "the highest draws do");
  }
  if (share.starts_with('<')) {
    return fmt::format("{} raises {} in {} of {} ({}; only {})", chance, draws, kDrawValues, below,
                       kTest, draws == 1 ? "the lowest draw does" : "the lowest draws do");
  }
  return fmt::format("{} raises about {} % of {} ({})", chance, share, below, kTest);
}

// How a number or boolean becomes a level, given the level ToLevel made of it.
enum class LevelReading { kExact, kBoolean, kOutOfRange, kFractionCut };

LevelReading ReadingOf(const json& value, std::int32_t level) {
  switch (value.type()) {
    case json::value_t::boolean:
      return LevelReading::kBoolean;
    case json::value_t::number_integer:
      return value.get<std::int64_t>() == level ? LevelReading::kExact : LevelReading::kOutOfRange;
    case json::value_t::number_unsigned:
      return level >= 0 && value.get<std::uint64_t>() == static_cast<std::uint64_t>(level)
                 ? LevelReading::kExact
                 : LevelReading::kOutOfRange;
    default: {
      // A truncation that lies in range is the level itself.
      const double number = value.get<double>();
      const double truncated = std::trunc(number);
      if (truncated != static_cast<double>(level)) return LevelReading::kOutOfRange;
      return truncated == number ? LevelReading::kExact : LevelReading::kFractionCut;
    }
  }
}

std::string WithArticle(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::array:
    case json::value_t::object:
      return std::string("an ") + value.type_name();
    default:
      return std::string("a ") + value.type_name();
  }
}

// The library's own words of a syntax error: what follows "syntax error - " in its text, without
// its quote of the text last read, which the line and column replace.
std::string SyntaxDetail(const std::string& what) {
  constexpr std::string_view kSyntax = "syntax error - ";
  const std::size_t at = what.find(kSyntax);
  std::string detail = at == std::string::npos ? what : what.substr(at + kSyntax.size());
  if (const auto quote = Quillomarvence::FindLastReadQuote(detail)) {
    detail.erase(quote->marker, quote->close + 1 - quote->marker);
  }
  return detail;
}

// The typographic quote `text` starts with (“ ” ‘ ’), or empty.
std::string_view TypographicQuoteAt(std::string_view text) {
  for (const std::string_view quote : {"\u201C", "\u201D", "\u2018", "\u2019"}) {
    if (text.starts_with(quote)) return quote;
  }
  return {};
}

// "0.5" for "50%" or "50 %": a number and a percent sign, as a fraction; nullopt for other text.
std::optional<std::string> PercentAsFraction(std::string_view text) {
  if (!text.ends_with('%')) return std::nullopt;
  text.remove_suffix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  const json number = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!number.is_number()) return std::nullopt;
  return fmt::format("{}", number.get<double>() / 100);
}

class Checker {
 public:
  // Checks the file at `path`, or `bytes` when given.
  Checker(const std::string& path, const std::string* bytes, CheckResult& result)
      : path_(path), bytes_(bytes), result_(result) {}

  void Run() {
    if (bytes_ == nullptr) {
      if (const std::optional<std::string> kind = base::NotARegularFile(path_))
        return NotRegular(*kind);
    }
    std::exception_ptr failure;
    try {
      if (bytes_ != nullptr) {
        std::istringstream in(*bytes_, std::ios::in | std::ios::binary);
        report_.opened = true;
        ParseConfigWithReport(in, document_, report_);
      } else {
        ReadConfigFileWithReport(path_, document_, report_);
      }
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    IndexText();
    if (failure) return ExplainReadFailure(failure);
    if (report_.byte_order_mark)
      Add(Severity::kNote, 0, "the file starts with a byte-order mark, which the plugin skips");
    if (document_.is_object()) {
      CheckMembers();
      if (report_.trailing_offset && *report_.trailing_offset < report_.text.size()) {
        Add(Severity::kWarning, *report_.trailing_offset,
            "text after the object is ignored: the plugin reads only the first value");
      }
    } else {
      Add(Severity::kError, report_.value_offset,
          fmt::format("the file holds {}, not an object with Chance, MinLevel and MaxLevel",
                      WithArticle(document_)));
    }
    // The verdict is the plugin's own conversion of the document, as a reload makes it.
    json converted = document_;
    try {
      result_.values = Quillomarvence::ConvertLevelParameters(converted);
    } catch (const std::exception& error) {
      Refused(error);
    }
  }

  // The problems in the order of the file, those of the file as a whole first.
  void Finish() {
    std::vector<std::size_t> order(problems_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return problems_[a].first < problems_[b].first;
    });
    for (const std::size_t i : order) result_.problems.push_back(std::move(problems_[i].second));
  }

 private:
  static constexpr std::size_t kWholeFile = 0;

  // Where the lines start, and the first member of each key: a file of many keys or many
  // problems costs no more than its size.
  void IndexText() {
    const std::string& text = report_.text;
    line_starts_ = {0};
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      line_starts_.push_back(at + 1);
    }
    for (const auto& member : report_.members) {
      if (member.first) first_members_.emplace(member.key, &member);
    }
  }

  FilePosition PositionOf(std::size_t offset) const {
    offset = std::min(offset, report_.text.size());
    const auto next_line = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    FilePosition position;
    position.line = static_cast<std::size_t>(next_line - line_starts_.begin());
    position.column = offset - *(next_line - 1) + 1;
    if (position.line == 1 && report_.byte_order_mark)
      position.column = offset >= 3 ? position.column - 3 : 1;
    return position;
  }

  std::string At(std::size_t offset) const {
    const FilePosition position = PositionOf(offset);
    return fmt::format("{}:{}", position.line, position.column);
  }

  void Add(Severity severity, std::size_t offset, std::string text,
           std::vector<std::string> about = {}) {
    offset = std::min(offset, report_.text.size());
    problems_.push_back({offset + 1, CheckProblem{severity, PositionOf(offset), std::move(text),
                                                  offset, std::move(about)}});
  }
  void AddForFile(std::string text) {
    problems_.push_back(
        {kWholeFile, CheckProblem{Severity::kError, std::nullopt, std::move(text), 0, {}}});
  }

  // Not opened: a named pipe would keep the reader waiting for a writer, a device gives what it
  // gives.
  void NotRegular(const std::string& kind) {
    AddForFile(fmt::format(
        "the file is {}, not a regular file: the plugin would {}; nothing was read", kind,
        kind.find("pipe") != std::string::npos
            ? "wait at its start until something writes to it, and read what that writes"
            : "read whatever it gives"));
    result_.values.reset();
    result_.plugin_error = "not a regular file";
  }

  void ExplainReadFailure(const std::exception_ptr& failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const json::parse_error& error) {
      if (!WrongEncoding()) SyntaxError(error);
      Refused(error);
    } catch (const json::out_of_range& error) {
      NumberTooLarge();
      Refused(error);
    } catch (const std::exception& error) {
      ReadRefused(error);
      Refused(error);
    }
  }

  void Refused(const std::exception& error) {
    result_.values.reset();
    result_.plugin_error = error.what();
    // The plugin's verdict stands even where no finding above explains it.
    const bool explained = std::any_of(problems_.begin(), problems_.end(), [](const auto& p) {
      return p.second.severity == Severity::kError;
    });
    if (!explained) AddForFile(fmt::format("the plugin cannot use the file: {}", error.what()));
  }

  // A syntax error that comes of the file not being UTF-8: saved as UTF-16 or UTF-32 (older
  // Notepad's "Unicode"), or holding a byte of a legacy code page before the error. False when the
  // file looks like UTF-8 up to where reading failed.
  bool WrongEncoding() {
    constexpr std::string_view kSaveAsUtf8 =
        "the plugin reads UTF-8 only: save it as UTF-8 (in Notepad: Save As, Encoding UTF-8)";
    const std::string& text = report_.text;
    const EncodingGuess guess = GuessWideEncoding(text);
    if (guess.encoding != WideEncoding::kNone) {
      AddForFile(fmt::format("the file is saved as {} {} a byte-order mark; {}",
                             EncodingName(guess.encoding),
                             guess.byte_order_mark ? "with" : "without", kSaveAsUtf8));
      return true;
    }
    const std::size_t bad = base::FirstInvalidUtf8(text);
    if (bad == std::string_view::npos || bad > report_.error_offset.value_or(0)) return false;
    Add(Severity::kError, bad,
        fmt::format("byte 0x{:02X} is not UTF-8: the file is saved in another encoding, such as a "
                    "Windows code page; {}",
                    static_cast<unsigned char>(text[bad]), kSaveAsUtf8));
    return true;
  }

  void SyntaxError(const json::parse_error& error) {
    const std::string& text = report_.text;
    const std::size_t at = report_.error_offset.value_or(0);
    // Nothing but blank space, or nothing at all, before the end: said in words of its own.
    if (at >= text.size() && report_.value_offset >= text.size()) {
      const bool empty = report_.value_offset == (report_.byte_order_mark ? 3u : 0u);
      return Add(Severity::kError, at,
                 fmt::format("the file is {}: the plugin needs one object, such as {{\"Chance\": "
                             "0.5, \"MinLevel\": 30, \"MaxLevel\": 150}}",
                             empty ? "empty" : "blank (only spaces, tabs and line ends)"));
    }
    std::string message = "syntax error: " + SyntaxDetail(error.what());
    const char found = at < text.size() ? text[at] : '\0';
    std::size_t before = at;
    while (before > 0 && IsJsonSpace(static_cast<unsigned char>(text[before - 1]))) --before;
    const std::string hint = SyntaxHint(at);
    if (!hint.empty()) {
      message += " (" + hint + ")";
    } else if (at < text.size() && found == '\0') {
      message += " (a zero byte ends the input here)";
    } else if ((found == '}' || found == ']') && before > 0 && text[before - 1] == ',') {
      message += fmt::format(" (a comma cannot come before '{}')", found);
    } else if (found == '/' || found == '#') {
      message += " (JSON has no comments)";
    } else if (found == '\'') {
      message += " (JSON strings take double quotes)";
    } else if (message.ends_with("expected string literal") &&
               (std::isalpha(static_cast<unsigned char>(found)) || found == '_')) {
      message += " (keys take double quotes)";
    }
    Add(Severity::kError, at, std::move(message));
  }

  // Why a syntax error at `at` is one of the slips of
  // typing a number or a quote: typographic quotes, a decimal comma, a percent sign, a number
  // without a digit before its point, NaN or Infinity. Empty for any other.
  std::string SyntaxHint(std::size_t at) const {
    const std::string& text = report_.text;
    const std::string_view rest = std::string_view(text).substr(std::min(at, text.size()));
    if (const std::string_view quote = TypographicQuoteAt(rest); !quote.empty()) {
      return fmt::format(
          "{} is a typographic quote, as a word processor writes it: JSON takes "
          "straight double quotes \"",
          quote);
    }
    // The byte at `i`, a zero byte outside the text (before it too, `i` having wrapped around).
    const auto byte = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const auto digit = [&](std::size_t i) {
      return std::isdigit(static_cast<unsigned char>(byte(i))) != 0;
    };
    if (digit(at)) {
      // The number the error is at, and what comes before it.
      std::size_t start = at;
      while (digit(start - 1)) --start;
      if (byte(start - 1) == ',' && digit(start - 2)) {
        std::size_t whole = start - 1;
        while (digit(whole - 1)) --whole;
        if (byte(whole - 1) == '-') --whole;
        std::size_t end = at;
        while (digit(end)) ++end;
        const std::string_view written = std::string_view(text).substr(whole, end - whole);
        const std::size_t comma = written.find(',');
        return fmt::format(
            "{} has a decimal comma: JSON writes {}.{}, and a comma separates values", written,
            written.substr(0, comma), written.substr(comma + 1));
      }
    }
    if (byte(at) == '%' && digit(at - 1)) {
      std::size_t start = at;
      while (digit(start - 1) || byte(start - 1) == '.') --start;
      const std::string number = text.substr(start, at - start);
      return fmt::format("a percent sign is not JSON: Chance is a fraction, so {} % is {}", number,
                         std::strtod(number.c_str(), nullptr) / 100);
    }
    if (byte(at) == '.' && digit(at + 1)) {
      std::size_t end = at + 1;
      while (digit(end)) ++end;
      // An exponent belongs to the number written.
      if (byte(end) == 'e' || byte(end) == 'E') {
        std::size_t digits = end + 1;
        if (byte(digits) == '+' || byte(digits) == '-') ++digits;
        if (digit(digits)) {
          end = digits;
          while (digit(end)) ++end;
        }
      }
      const bool minus = byte(at - 1) == '-';
      return fmt::format("a number needs a digit before its point: write {}0{}", minus ? "-" : "",
                         text.substr(at, end - at));
    }
    // The word the error is in.
    const auto letter = [&](std::size_t i) {
      return i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]));
    };
    std::size_t start = at;
    while (letter(start - 1)) --start;
    std::size_t end = at;
    while (letter(end)) ++end;
    const std::string word = base::AsciiLower(std::string_view(text).substr(start, end - start));
    if (word == "nan" || word == "infinity" || word == "inf") {
      return fmt::format("{} is not JSON, which has numbers only: write one",
                         text.substr(start, end - start));
    }
    return {};
  }

  void NumberTooLarge() {
    const std::size_t at = report_.error_offset.value_or(0);
    const std::string number = WrittenValue(report_.text, at);
    for (const auto& member : report_.members) {
      if (member.value_offset == at) {
        return Add(Severity::kError, at,
                   fmt::format("{} {} is too large to read as a number (a 64-bit floating value)",
                               IsReadKey(member.key) ? member.key : QuotedKey(member.key), number));
      }
    }
    Add(Severity::kError, at,
        fmt::format("the number {} is too large to read (a 64-bit floating value)", number));
  }

  void ReadRefused(const std::exception& error) {
    if (!report_.opened) {
      const int reason = report_.open_error;
      return AddForFile(reason != 0 ? fmt::format("cannot open the file: {}", std::strerror(reason))
                                    : std::string("cannot open the file"));
    }
    switch (report_.exceeded) {
      case ConfigReadReport::Bound::kSize:
        return AddForFile(
            fmt::format("the file is larger than {} bytes, more than the plugin reads",
                        Quillomarvence::kMaxConfigBytes));
      case ConfigReadReport::Bound::kDepth:
        return Add(Severity::kError, report_.error_offset.value_or(0),
                   fmt::format("values nest deeper than {} levels, more than the plugin reads",
                               Quillomarvence::kMaxConfigDepth));
      case ConfigReadReport::Bound::kNone:
        return AddForFile(fmt::format("the plugin cannot read the file: {}", error.what()));
    }
  }

  const ConfigReadReport::Member* FirstMember(std::string_view key) const {
    const auto found = first_members_.find(std::string(key));
    return found == first_members_.end() ? nullptr : found->second;
  }

  bool IsReadKey(std::string_view key) const {
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
  }

  // The member of another name that most likely meant `key`: one edit or a difference of case
  // away, and no nearer to another key the plugin reads.
  const ConfigReadReport::Member* NearMiss(std::string_view key) const {
    const ConfigReadReport::Member* best = nullptr;
    int best_edits = 2;
    for (const auto& member : report_.members) {
      if (!member.first || IsReadKey(member.key)) continue;
      const int edits = EditsIgnoringCase(member.key, key);
      bool nearer_elsewhere = false;
      for (const std::string_view other : kKeys) {
        if (other != key && EditsIgnoringCase(member.key, other) < edits) nearer_elsewhere = true;
      }
      if (edits < best_edits && !nearer_elsewhere) {
        best = &member;
        best_edits = edits;
      }
    }
    return best;
  }

  void CheckMembers() {
    // Repeated keys: the document holds the first value.
    for (const auto& member : report_.members) {
      if (member.first) continue;
      const ConfigReadReport::Member* first = FirstMember(member.key);
      std::string text =
          fmt::format("key {} appears again; the first, at {}, counts", QuotedKey(member.key),
                      first ? At(first->key_offset) : std::string("?"));
      if (const auto used = UsedValueText(member.key)) text += ": the plugin uses " + *used;
      Add(Severity::kWarning, member.key_offset, std::move(text));
    }

    std::vector<const ConfigReadReport::Member*> meant;  // near misses already explained
    for (const std::string_view key : kKeys) {
      const ConfigReadReport::Member* member = FirstMember(key);
      if (member == nullptr) {
        Missing(key, meant);
        continue;
      }
      const json& value = *document_.find(key);
      if (!value.is_number() && !value.is_boolean()) {
        WrongType(key, value, member->value_offset);
      } else if (key == kChance) {
        CheckChance(value, member->value_offset);
      } else {
        CheckLevel(key, value, member->value_offset);
      }
    }

    // Keys the plugin does not read that look like one it reads and finds.
    for (const std::string_view key : kKeys) {
      const ConfigReadReport::Member* near = NearMiss(key);
      const ConfigReadReport::Member* real = FirstMember(key);
      if (near == nullptr || real == nullptr ||
          std::find(meant.begin(), meant.end(), near) != meant.end())
        continue;
      Add(Severity::kWarning, near->key_offset,
          fmt::format("key {} is not read{}; the plugin reads {}, at {}", QuotedKey(near->key),
                      CaseNote(near->key, key), key, At(real->key_offset)));
    }

    CheckRange();
  }

  static std::string CaseNote(const std::string& written, std::string_view key) {
    return base::AsciiLower(written) == base::AsciiLower(key) ? " (keys are case-sensitive)" : "";
  }

  void Missing(std::string_view key, std::vector<const ConfigReadReport::Member*>& meant) {
    const ConfigReadReport::Member* near = NearMiss(key);
    if (near == nullptr)
      return Add(Severity::kError, report_.value_offset, fmt::format("{} is missing", key));
    meant.push_back(near);
    Add(Severity::kError, near->key_offset,
        fmt::format("{} is missing; key {} is not read{}: did you mean {}?", key,
                    QuotedKey(near->key), CaseNote(near->key, key), key));
  }

  void WrongType(std::string_view key, const json& value, std::size_t at) {
    if (value.is_string()) {
      std::string text =
          fmt::format("{} is a string, {}, not a number", key, WrittenValue(report_.text, at));
      const std::string& content = value.get_ref<const std::string&>();
      const json inside = json::parse(content, nullptr, /*allow_exceptions=*/false);
      if (inside.is_number()) {
        text += "; write it without the quotes";
      } else if (const std::optional<std::string> fraction = PercentAsFraction(content)) {
        text += fmt::format("; Chance is a fraction, so {} is {}", content, *fraction);
      }
      return Add(Severity::kError, at, std::move(text));
    }
    Add(Severity::kError, at, fmt::format("{} is {}, not a number", key, WithArticle(value)));
  }

  void CheckChance(const json& value, std::size_t at) {
    const float chance = Quillomarvence::ToChance(value);
    const std::string written = WrittenValue(report_.text, at);
    const std::uint64_t raising = RaisingFor(chance);
    const bool always = raising == kDrawPairs;
    const bool never = raising == 0;
    std::string reading;
    if (value.is_boolean()) {
      reading = fmt::format("Chance is {}, which the plugin reads as {}", written, chance);
    } else if (!std::isfinite(chance)) {
      reading = fmt::format("Chance {} is beyond the 32-bit float range; the plugin uses {}",
                            written, chance);
    } else if (chance == 0.0f && value.get<double>() != 0.0) {
      reading = fmt::format("Chance {} rounds to 0 as a 32-bit float", written);
    } else if (always) {
      reading = fmt::format("Chance {} is above 0.99", written);
    } else if (never) {
      reading = fmt::format("Chance {} is at or below 0", written);
    }
    if (reading.empty()) return;
    if (always) reading += ": every roll below MinLevel is raised";
    if (never) reading += ": no creature is raised";
    Add(Severity::kWarning, at, std::move(reading), {std::string(kChance)});
  }

  void CheckLevel(std::string_view key, const json& value, std::size_t at) {
    const std::int32_t level = Quillomarvence::ToLevel(value);
    const std::string written = WrittenValue(report_.text, at);
    switch (ReadingOf(value, level)) {
      case LevelReading::kExact:
        return;
      case LevelReading::kBoolean:
        return Add(Severity::kWarning, at,
                   fmt::format("{} is {}, which the plugin reads as {}", key, written, level),
                   {std::string(key)});
      case LevelReading::kOutOfRange:
        return Add(Severity::kWarning, at,
                   fmt::format("{} {} is outside the 32-bit range; the plugin uses {}", key,
                               written, level),
                   {std::string(key)});
      case LevelReading::kFractionCut:
        return Add(Severity::kWarning, at,
                   fmt::format("{} {} has a fraction, which is cut; the plugin uses {}", key,
                               written, level),
                   {std::string(key)});
    }
  }

  // MinLevel above MaxLevel, as the roll treats it: the raised range runs from MinLevel to the
  // larger of MaxLevel and the creature's entry ceiling (0 without entries), and is empty, giving
  // MinLevel itself, when that is below MinLevel.
  void CheckRange() {
    const ConfigReadReport::Member* min_member = FirstMember(kMinLevel);
    const ConfigReadReport::Member* max_member = FirstMember(kMaxLevel);
    if (!min_member || !max_member) return;
    const json& min_value = *document_.find(kMinLevel);
    const json& max_value = *document_.find(kMaxLevel);
    if (!(min_value.is_number() || min_value.is_boolean()) ||
        !(max_value.is_number() || max_value.is_boolean()))
      return;
    const std::int32_t min_level = Quillomarvence::ToLevel(min_value);
    const std::int32_t max_level = Quillomarvence::ToLevel(max_value);
    if (min_level <= max_level) return;
    // After what the file says about either value.
    const std::size_t at = std::max(min_member->value_offset, max_member->value_offset);
    const std::vector<std::string> about = {std::string(kMinLevel), std::string(kMaxLevel)};
    if (min_level >= 1) {
      Add(Severity::kWarning, at,
          fmt::format("MinLevel {0} is above MaxLevel {1}: every raised creature gets exactly "
                      "level {0}, unless its "
                      "level-weight entries reach above {0}; then its level is drawn from {0} up "
                      "to their highest level",
                      min_level, max_level),
          about);
    } else {
      Add(Severity::kWarning, at,
          fmt::format("MinLevel {0} is above MaxLevel {1}: a raised creature's level is drawn from "
                      "{0} up to 0, or up "
                      "to its level-weight entries' highest level when that is higher",
                      min_level, max_level),
          about);
    }
  }

  // The value the plugin takes for one of its keys, as text, when it can convert it.
  std::optional<std::string> UsedValueText(const std::string& key) const {
    const auto found = document_.find(key);
    if (!IsReadKey(key) || found == document_.end() ||
        !(found->is_number() || found->is_boolean())) {
      return std::nullopt;
    }
    if (key == kChance) return fmt::format("{}", Quillomarvence::ToChance(*found));
    return fmt::format("{}", Quillomarvence::ToLevel(*found));
  }

  const std::string& path_;
  const std::string* bytes_;
  CheckResult& result_;
  json document_;
  ConfigReadReport report_;
  std::vector<std::size_t> line_starts_;
  std::unordered_map<std::string, const ConfigReadReport::Member*> first_members_;
  std::vector<std::pair<std::size_t, CheckProblem>>
      problems_;  // sort key (0: the whole file) and problem
};

}  // namespace

int EditsIgnoringCase(std::string_view a_text, std::string_view b_text) {
  const std::size_t longer = std::max(a_text.size(), b_text.size());
  if (longer - std::min(a_text.size(), b_text.size()) > 1 || longer > 64) return 2;
  const std::string a = base::AsciiLower(a_text);
  const std::string b = base::AsciiLower(b_text);
  // Optimal string alignment distance.
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int replace = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + replace});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return std::min(d[a.size()][b.size()], 2);
}

namespace {

CheckResult Check(const std::string& path, const std::string* bytes) {
  CheckResult result;
  Checker checker(path, bytes, result);
  checker.Run();
  checker.Finish();
  if (result.values) result.raising = RaisingCombinations(AdjustmentFor(0, *result.values));
  return result;
}

const char* SeverityWord(Severity severity) {
  switch (severity) {
    case Severity::kNote:
      return "note";
    case Severity::kWarning:
      return "warning";
    case Severity::kError:
      return "error";
  }
  return "";
}

}  // namespace

CheckResult CheckLevelsFile(const std::string& path) { return Check(path, nullptr); }

CheckResult CheckLevelsText(const std::string& bytes) { return Check("", &bytes); }

FilePosition PositionInText(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  FilePosition position;
  const std::string_view before = text.substr(0, offset);
  position.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n');
  position.column = offset - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  if (position.line == 1 && text.starts_with("\xEF\xBB\xBF"))
    position.column = offset >= 3 ? position.column - 3 : 1;
  return position;
}

void WriteCheckReport(std::ostream& out, const std::string& path, const CheckResult& result) {
  WriteCheckProblems(out, path, result.problems);
  WriteCheckVerdict(out, path, result);
}

void WriteCheckProblems(std::ostream& out, const std::string& path,
                        const std::vector<CheckProblem>& problems) {
  for (const CheckProblem& problem : problems) {
    const char* severity = SeverityWord(problem.severity);
    if (problem.at) {
      out << fmt::format("{}:{}:{}: {}: {}\n", path, problem.at->line, problem.at->column, severity,
                         problem.text);
    } else {
      out << fmt::format("{}: {}: {}\n", path, severity, problem.text);
    }
  }
}

void WriteCheckVerdict(std::ostream& out, const std::string& path, const CheckResult& result) {
  if (result.values) {
    out << fmt::format("{}: the plugin will use {}\n", path, FormatParameters(*result.values));
    out << fmt::format("{}: {}\n", path, ChanceText(*result.values, result.raising));
  } else {
    out << fmt::format(
        "{}: the plugin cannot use this file: it would not start, and Quillomarvence.Reload would "
        "keep "
        "the values in force ({})\n",
        path, result.plugin_error);
  }
}

int CheckExitStatus(const CheckResult& result) {
  if (!result.values) return kExitUnusable;
  const bool warned =
      std::any_of(result.problems.begin(), result.problems.end(),
                  [](const CheckProblem& p) { return p.severity != Severity::kNote; });
  return warned ? kExitWarnings : kExitOk;
}

}  // namespace level_preview
