// The repairs of check --fix, each made only where it has one meaning, round by round with the
// plugin's reader.
#include "tools/level_preview/check/fix.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <iterator>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/utf.h"
#include "core/config_reader.h"
#include "tools/level_preview/check/read_report.h"
#include "tools/level_preview/check/text_encoding.h"

namespace level_preview {
namespace {

using json = nlohmann::json;
using Quillomarvence::IsJsonSpace;
using Member = ConfigReadReport::Member;

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kReadKeys[] = {"Chance", "MinLevel", "MaxLevel"};
constexpr std::string_view kOpeningQuote = "\u201C";
constexpr std::string_view kClosingQuote = "\u201D";

bool IsReadKey(std::string_view key) {
  return std::find(std::begin(kReadKeys), std::end(kReadKeys), key) != std::end(kReadKeys);
}

// The byte at `at`, or a zero byte for a place outside `text` (before its start too, `at` having
// wrapped around).
char ByteAt(std::string_view text, std::size_t at) { return at < text.size() ? text[at] : '\0'; }

bool IsDigit(std::string_view text, std::size_t at) {
  return std::isdigit(static_cast<unsigned char>(ByteAt(text, at))) != 0;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The text of a file saved as UTF-16 or UTF-32, in UTF-8 without the byte-order mark; nullopt
// when the bytes are not well-formed in that encoding (a lone surrogate, a unit cut off, a value
// beyond U+10FFFF), which leaves what was meant uncertain.
std::optional<std::string> DecodeWide(std::string_view bytes, const EncodingGuess& guess) {
  const bool wide32 = guess.encoding == WideEncoding::kUtf32LittleEndian ||
                      guess.encoding == WideEncoding::kUtf32BigEndian;
  const bool little = guess.encoding == WideEncoding::kUtf16LittleEndian ||
                      guess.encoding == WideEncoding::kUtf32LittleEndian;
  const std::size_t unit = wide32 ? 4 : 2;
  if (bytes.size() % unit != 0) return std::nullopt;
  const auto read = [&](std::size_t at) {
    char32_t value = 0;
    for (std::size_t i = 0; i < unit; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[at + (little ? unit - 1 - i : i)]);
      value = (value << 8) | byte;
    }
    return value;
  };
  std::string text;
  for (std::size_t at = guess.byte_order_mark ? unit : 0; at < bytes.size(); at += unit) {
    char32_t code = read(at);
    if (!wide32 && code >= 0xD800 && code <= 0xDBFF && at + unit < bytes.size()) {
      const char32_t low = read(at + unit);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        at += unit;
      }
    }
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
    AppendUtf8(text, code);
  }
  return text;
}

// One change to the text: `removed` bytes at `at` replaced by `inserted`.
struct Edit {
  std::size_t at = 0;
  std::size_t removed = 0;
  std::string inserted;
  std::string what;                                   // the repair, as the output says it
  std::optional<std::size_t> said_at = std::nullopt;  // where the output places it, if not at `at`
};

// The end of the string token whose opening quote is at `at`: the byte after its closing quote.
std::size_t StringEnd(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// True for a byte that may continue a number or a literal: a reader that takes a comment as blank
// space reads two such bytes with a comment between them as two tokens, never as one.
bool JoinsToken(std::string_view text, std::size_t at) {
  const char byte = ByteAt(text, at);
  return at < text.size() && !IsJsonSpace(static_cast<unsigned char>(byte)) &&
         std::string_view("{}[]:,\"").find(byte) == npos;
}

// The first byte from `at` on that is neither JSON's blank space nor in a comment; the text's size
// when none is, or when a /* */ comment has no end.
std::size_t SkipBlankAndComments(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    if (IsJsonSpace(static_cast<unsigned char>(text[at]))) {
      ++at;
    } else if (text.substr(at).starts_with("//")) {
      at = std::min(text.size(), text.find_first_of("\r\n", at));
    } else if (text.substr(at).starts_with("/*")) {
      const std::size_t end = text.find("*/", at + 2);
      if (end == npos) return text.size();
      at = end + 2;
    } else {
      break;
    }
  }
  return at;
}

// The end of the digits, fraction and exponent of a number whose digits or point start at `at`.
std::size_t NumberEnd(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (IsDigit(text, end)) ++end;
  if (ByteAt(text, end) == '.' && IsDigit(text, end + 1)) {
    ++end;
    while (IsDigit(text, end)) ++end;
  }
  if (ByteAt(text, end) == 'e' || ByteAt(text, end) == 'E') {
    std::size_t digits = end + 1;
    if (ByteAt(text, digits) == '+' || ByteAt(text, digits) == '-') ++digits;
    if (IsDigit(text, digits)) {
      end = digits;
      while (IsDigit(text, end)) ++end;
    }
  }
  return end;
}

// True when `text` is a JSON number and nothing else, as the reader reads one (1e400 is none).
bool IsJsonNumberText(std::string_view text) {
  if (text.empty() || IsJsonSpace(static_cast<unsigned char>(text.front())) ||
      IsJsonSpace(static_cast<unsigned char>(text.back())))
    return false;
  return json::parse(text, nullptr, /*allow_exceptions=*/false).is_number();
}

class Repairer {
 public:
  explicit Repairer(const std::string& bytes) : text_(bytes) {}

  FixOutcome Run() {
    Decode();
    int rounds = 0;
    while (rounds < kMaxRepairRounds && Round()) ++rounds;
    // In the order of the file, the file as a whole first.
    const auto key = [](const FixNote& note) {
      return note.at ? std::pair(note.at->line, note.at->column)
                     : std::pair<std::size_t, std::size_t>(0, 0);
    };
    std::stable_sort(outcome_.repairs.begin(), outcome_.repairs.end(),
                     [&](const FixNote& a, const FixNote& b) { return key(a) < key(b); });
    outcome_.repaired = text_;
    outcome_.shown = shown_;
    outcome_.check = CheckLevelsText(text_);
    for (CheckProblem& problem : outcome_.check.problems) {
      if (problem.at) problem.at = Position(problem.offset);
    }
    if (!outcome_.repairs.empty()) Verify();
    if (rounds == kMaxRepairRounds && !outcome_.usable) {
      outcome_.not_repaired.push_back(
          {std::nullopt, fmt::format("more than {} rounds of repairs: the rest is left as it is",
                                     kMaxRepairRounds)});
    }
    return std::move(outcome_);
  }

 private:
  // A file saved as UTF-16 or UTF-32 becomes its text in UTF-8, which the places refer to then.
  void Decode() {
    const EncodingGuess guess = GuessWideEncoding(text_);
    if (guess.encoding != WideEncoding::kNone) {
      if (const std::optional<std::string> decoded = DecodeWide(text_, guess)) {
        outcome_.repairs.push_back(
            {std::nullopt, fmt::format("the file was saved as {} {} a byte-order mark; it is "
                                       "UTF-8 now, the same text",
                                       EncodingName(guess.encoding),
                                       guess.byte_order_mark ? "with" : "without")});
        text_ = *decoded;
      } else {
        outcome_.not_repaired.push_back(
            {std::nullopt, fmt::format("the file looks like {} but is not well-formed in it, so "
                                       "what it says is not certain",
                                       EncodingName(guess.encoding))});
      }
    }
    shown_ = text_;
    origin_.resize(text_.size());
    for (std::size_t i = 0; i < origin_.size(); ++i) origin_[i] = i;
    changed_.assign(text_.size(), false);
  }

  FilePosition Position(std::size_t offset) const {
    return PositionInText(shown_, offset < origin_.size() ? origin_[offset] : shown_.size());
  }

  // Reads the text once and makes the repairs it shows. False when there is none to make.
  bool Round() {
    ConfigReadReport report;
    report.opened = true;
    json document;
    std::istringstream in(text_, std::ios::in | std::ios::binary);
    try {
      ParseConfigWithReport(in, document, report);
    } catch (const json::parse_error&) {
      return RepairSyntax(report);
    } catch (const std::exception&) {
      return false;  // a number too large, a file beyond the reader's bounds: check says it
    }
    if (!document.is_object()) return false;
    std::vector<Edit> edits = RepairMembers(report, document);
    // From the end, so that each edit finds the text before it as it was.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    for (const Edit& edit : edits) Apply(edit);
    return !edits.empty();
  }

  void Apply(const Edit& edit) {
    outcome_.repairs.push_back({Position(edit.said_at.value_or(edit.at)), edit.what});
    Replace(edit.at, edit.removed, edit.inserted);
  }

  // `removed` bytes at `at` replaced by `inserted`, which stands for the first byte removed.
  void Replace(std::size_t at, std::size_t removed, const std::string& inserted) {
    const std::size_t from = at < origin_.size() ? origin_[at] : shown_.size();
    text_.replace(at, removed, inserted);
    const auto start = origin_.begin() + static_cast<std::ptrdiff_t>(at);
    origin_.erase(start, start + static_cast<std::ptrdiff_t>(removed));
    origin_.insert(origin_.begin() + static_cast<std::ptrdiff_t>(at), inserted.size(), from);
    const auto changed = changed_.begin() + static_cast<std::ptrdiff_t>(at);
    changed_.erase(changed, changed + static_cast<std::ptrdiff_t>(removed));
    changed_.insert(changed_.begin() + static_cast<std::ptrdiff_t>(at), inserted.size(), true);
  }

  void NotRepaired(std::size_t at, std::string why) {
    const FixNote note{Position(at), std::move(why)};
    const auto same = [&](const FixNote& other) {
      return other.text == note.text && other.at && other.at->line == note.at->line &&
             other.at->column == note.at->column;
    };
    if (std::none_of(outcome_.not_repaired.begin(), outcome_.not_repaired.end(), same))
      outcome_.not_repaired.push_back(note);
  }

  // The syntax error the reader stopped at, repaired when its repair has one meaning.
  bool RepairSyntax(const ConfigReadReport& report) {
    const std::string_view text = text_;
    const std::size_t at = report.error_offset.value_or(text.size());
    if (at >= text.size()) return false;
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("//") || rest.starts_with("/*")) return RemoveComment(at);
    std::size_t before = at;
    while (before > 0 && IsJsonSpace(static_cast<unsigned char>(text[before - 1]))) --before;
    if ((rest.front() == '}' || rest.front() == ']') && ByteAt(text, before - 1) == ',') {
      Apply({before - 1, 1, "", fmt::format("the comma before '{}' removed", rest.front()), at});
      return true;
    }
    if (rest.starts_with(kOpeningQuote) || rest.starts_with(kClosingQuote))
      return StraightenQuotes(at);
    if (IsDigit(text, at)) return DecimalComma(report, at);
    if (rest.front() == '.' && IsDigit(text, at + 1)) {
      const std::size_t end = NumberEnd(text, at);
      const std::size_t start = ByteAt(text, at - 1) == '-' ? at - 1 : at;
      const std::string number =
          fmt::format("{}0{}", text.substr(start, at - start), text.substr(at, end - at));
      ExpectValueAt(report, start, number);
      Apply({at, 0, "0",
             fmt::format("the number {} is written without the 0 before its point: {}",
                         text.substr(start, end - start), number)});
      return true;
    }
    if (rest.front() == '%' && IsDigit(text, at - 1)) {
      NotRepaired(at,
                  "a percentage is not certain to mean a fraction: write Chance as one "
                  "yourself (50 % is 0.5)");
    }
    return false;
  }

  // A // comment up to its line end, or a /* */ comment with only its line ends kept. The blanks
  // before it go too when a line end, ',', '}' or ']' follows it or lies within it, else those
  // after it.
  bool RemoveComment(std::size_t at) {
    const std::string_view text = text_;
    const bool line = text[at + 1] == '/';
    std::size_t end = line ? text.find_first_of("\r\n", at) : text.find("*/", at + 2);
    if (end == std::string_view::npos) {
      if (!line) {
        NotRepaired(at, "the comment has no end (*/): where it ends is not certain");
        return false;
      }
      end = text.size();
    } else if (!line) {
      end += 2;
    }
    std::string kept;
    for (std::size_t i = at; i < end; ++i) {
      if (text[i] == '\r' || text[i] == '\n') kept += text[i];
    }
    const auto blank = [&](std::size_t i) { return text[i] == ' ' || text[i] == '\t'; };
    std::size_t after = end;
    while (after < text.size() && blank(after)) ++after;
    std::size_t start = at;
    if (!kept.empty() || after == text.size() ||
        std::string_view("\r\n,}]").find(text[after]) != npos) {
      while (start > 0 && blank(start - 1)) --start;
    } else {
      end = after;
    }
    // A reader that takes the comment as blank space sees two tokens where it stood between them.
    if (kept.empty() && start > 0 && JoinsToken(text, start - 1) && JoinsToken(text, end))
      kept = " ";
    const std::string what = line ? "a // comment removed" : "a /* */ comment removed";
    Apply({start, end - start, kept, what + " (JSON has no comments)", at});
    return true;
  }

  // A typographic quote where the reader wanted a string: it and its partner on the line, a
  // typographic or a straight quote, become straight quotes.
  bool StraightenQuotes(std::size_t at) {
    const std::string_view text = text_;
    for (std::size_t i = at + kOpeningQuote.size(); i < text.size(); ++i) {
      const std::string_view rest = text.substr(i);
      if (rest.front() == '"') {
        Apply({at, kOpeningQuote.size(), "\"",
               fmt::format("the typographic quote {} made a straight quote \"",
                           text.substr(at, kOpeningQuote.size()))});
        return true;
      }
      if (rest.starts_with(kOpeningQuote) || rest.starts_with(kClosingQuote)) {
        const std::string what = fmt::format(
            "the typographic quotes {}{} made straight quotes \"\"",
            text.substr(at, kOpeningQuote.size()), rest.substr(0, kClosingQuote.size()));
        // The later one first, so that the first stays where it is.
        Replace(i, kClosingQuote.size(), "\"");
        Apply({at, kOpeningQuote.size(), "\"", what});
        return true;
      }
      if (rest.front() == '\\' || rest.front() == '\n' || rest.front() == '\r') break;
    }
    NotRepaired(at,
                "the typographic quote has no partner on its line: where the string ends is "
                "not certain");
    return false;
  }

  // Chance's number written with a decimal comma ("Chance": 0,5 followed by the next key or '}',
  // blank space and comments between): the comma becomes a point. A comma between digits anywhere
  // else may separate two values.
  bool DecimalComma(const ConfigReadReport& report, std::size_t at) {
    const std::string_view text = text_;
    std::size_t fraction = at;
    while (IsDigit(text, fraction - 1)) --fraction;
    if (ByteAt(text, fraction - 1) != ',' || !IsDigit(text, fraction - 2)) return false;
    const std::size_t comma = fraction - 1;
    std::size_t start = comma;
    while (IsDigit(text, start - 1)) --start;
    if (ByteAt(text, start - 1) == '-') --start;
    std::size_t end = at;
    while (IsDigit(text, end)) ++end;
    const std::size_t next = SkipBlankAndComments(text, end);
    bool then_key_or_end = ByteAt(text, next) == '}';
    if (ByteAt(text, next) == ',')
      then_key_or_end = ByteAt(text, SkipBlankAndComments(text, next + 1)) == '"';
    const std::string_view written = text.substr(start, end - start);
    const Member* member = MemberWithValueAt(report, start);
    if (member == nullptr || member->key != "Chance" || !then_key_or_end) {
      NotRepaired(at, fmt::format("{} could be one number with a decimal comma or two values: "
                                  "write it with a point if one number is meant",
                                  written));
      return false;
    }
    std::string number(written);
    number[comma - start] = '.';
    ExpectValueAt(report, start, number);
    Apply({comma, 1, ".",
           fmt::format("Chance {} is written with a decimal comma: {}", written, number), at});
    return true;
  }

  const Member* MemberWithValueAt(const ConfigReadReport& report, std::size_t at) const {
    for (const Member& member : report.members) {
      if (member.value_offset == at) return &member;
    }
    return nullptr;
  }

  // The number repaired at `at` is what the plugin must read for the key whose value it is.
  void ExpectValueAt(const ConfigReadReport& report, std::size_t at, const std::string& number) {
    const Member* member = MemberWithValueAt(report, at);
    if (member != nullptr && member->first && IsReadKey(member->key))
      meant_[member->key] = json::parse(number);
  }

  // Once the file reads: each read key that is absent but written in another letter case or one
  // edit away, and each read key's number written as a string.
  std::vector<Edit> RepairMembers(const ConfigReadReport& report, const json& document) {
    std::vector<Edit> edits;
    for (const std::string_view key : kReadKeys) {
      const auto found = document.find(key);
      if (found == document.end()) {
        RenameNearKey(report, document, key, edits);
      } else if (found->is_string()) {
        NumberInQuotes(report, key, found->get_ref<const std::string&>(), edits);
      }
    }
    return edits;
  }

  void RenameNearKey(const ConfigReadReport& report, const json& document, std::string_view key,
                     std::vector<Edit>& edits) {
    std::vector<const Member*> near;
    for (const Member& member : report.members) {
      if (member.first && !IsReadKey(member.key) && EditsIgnoringCase(member.key, key) <= 1)
        near.push_back(&member);
    }
    if (near.empty()) return;
    const Member& member = *near.front();
    const auto at = [&](const Member& m) {
      const FilePosition position = Position(m.key_offset);
      return fmt::format("{}:{}", position.line, position.column);
    };
    if (near.size() > 1) {
      return NotRepaired(member.key_offset,
                         fmt::format("{} is missing, and keys {} (at {}) and {} (at {}) are both "
                                     "near it: which one was meant is not certain",
                                     key, json(member.key).dump(), at(member),
                                     json(near[1]->key).dump(), at(*near[1])));
    }
    const int edits_to_key = EditsIgnoringCase(member.key, key);
    for (const std::string_view other : kReadKeys) {
      if (other != key && EditsIgnoringCase(member.key, other) <= edits_to_key) {
        return NotRepaired(member.key_offset,
                           fmt::format("key {} is as near to {} as to {}: which was meant is not "
                                       "certain",
                                       json(member.key).dump(), other, key));
      }
    }
    const bool repeated = std::count_if(report.members.begin(), report.members.end(),
                                        [&](const Member& m) { return m.key == member.key; }) > 1;
    if (repeated) {
      return NotRepaired(member.key_offset,
                         fmt::format("key {} appears more than once: which one was meant for {} "
                                     "is not certain",
                                     json(member.key).dump(), key));
    }
    const std::size_t end = StringEnd(text_, member.key_offset);
    meant_[std::string(key)] = *document.find(member.key);
    edits.push_back({member.key_offset, end - member.key_offset, fmt::format("\"{}\"", key),
                     fmt::format("key {} renamed {}{}", json(member.key).dump(), key,
                                 base::AsciiLower(member.key) == base::AsciiLower(key)
                                     ? " (keys are case-sensitive)"
                                     : "")});
  }

  void NumberInQuotes(const ConfigReadReport& report, std::string_view key,
                      const std::string& content, std::vector<Edit>& edits) {
    const Member* member = nullptr;
    for (const Member& m : report.members) {
      if (m.first && m.key == key) member = &m;
    }
    const std::size_t at = member->value_offset;
    const std::size_t end = StringEnd(text_, at);
    const std::string_view written = std::string_view(text_).substr(at, end - at);
    // The number as written between the quotes, without escapes.
    if (IsJsonNumberText(content) && written == fmt::format("\"{}\"", content)) {
      meant_[std::string(key)] = json::parse(content);
      edits.push_back(
          {at, written.size(), content,
           fmt::format("{} {} is a number written as a string: {}", key, written, content)});
      return;
    }
    NotRepaired(at, fmt::format("{} {} is no number as JSON writes one, so which number was meant "
                                "is not certain",
                                key, written));
  }

  // The repaired text as the plugin reads it. It is usable when the plugin takes every value as
  // the file meant it: a value a repair gave as the repair means it, any other as it was written;
  // no key a repair touched written again in any form; no repaired value one check warns about.
  void Verify() {
    if (!outcome_.check.values) {
      outcome_.refusal = "even repaired, the plugin could not use the file";
      if (!outcome_.check.plugin_error.empty())
        outcome_.refusal += " (" + outcome_.check.plugin_error + ")";
      return;
    }
    ConfigReadReport report;
    json document;
    std::istringstream in(text_, std::ios::in | std::ios::binary);
    ParseConfigWithReport(in, document, report);  // the check above read the same text whole
    const std::size_t findings = outcome_.not_repaired.size();
    for (const std::string_view key : kReadKeys) {
      const Member* first = nullptr;
      std::vector<const Member*> forms;  // the key and every key near it, in the order of the text
      for (const Member& member : report.members) {
        if (member.key == key ||
            (!IsReadKey(member.key) && EditsIgnoringCase(member.key, key) <= 1))
          forms.push_back(&member);
        if (member.first && member.key == key) first = &member;
      }
      const bool repaired = std::any_of(forms.begin(), forms.end(), [&](const Member* member) {
        return Touched(member->key_offset, StringEnd(text_, member->key_offset)) ||
               Touched(member->value_offset, ValueEnd(member->value_offset));
      });
      const auto meant = meant_.find(std::string(key));
      if (repaired && forms.size() > 1) {
        const Member* again = forms.front() == first ? forms[1] : forms.front();
        const FilePosition place = Position(again->key_offset);
        NotRepaired(first->key_offset,
                    fmt::format("{} is written again, as {} at {}:{}: which value was meant is not "
                                "certain",
                                key, json(again->key).dump(), place.line, place.column));
      } else if (meant != meant_.end() ? *document.find(key) != meant->second
                                       : !AsWritten(first->value_offset)) {
        NotRepaired(first->value_offset,
                    fmt::format("the repaired file would not give {} the value {}", key,
                                meant != meant_.end() ? "the repairs mean" : "written"));
      }
    }
    // A repaired value check warns about (a level out of the 32-bit range, MinLevel above MaxLevel,
    // a Chance that raises every roll or none) may not be what was meant.
    for (const CheckProblem& problem : outcome_.check.problems) {
      if (problem.severity != CheckProblem::Severity::kWarning) continue;
      for (const std::string& key : problem.about) {
        if (!meant_.contains(key)) continue;
        NotRepaired(problem.offset, fmt::format("{} as repaired is a value check warns about "
                                                "(above): that it was meant is not certain",
                                                key));
      }
    }
    if (outcome_.not_repaired.size() > findings) {
      outcome_.refusal =
          "the plugin could use the repaired file, but not certainly with the values meant";
      return;
    }
    outcome_.usable = true;
  }

  // True when a byte from `from` up to `to` (from <= to, within the text) was put there by a
  // repair.
  bool Touched(std::size_t from, std::size_t to) const {
    return std::any_of(changed_.begin() + static_cast<std::ptrdiff_t>(from),
                       changed_.begin() + static_cast<std::ptrdiff_t>(to),
                       [](bool changed) { return changed; });
  }

  // The end of the number, literal or string that starts at `at`.
  std::size_t ValueEnd(std::size_t at) const {
    if (ByteAt(text_, at) == '"') return StringEnd(text_, at);
    std::size_t end = at;
    while (JoinsToken(text_, end)) ++end;
    return end;
  }

  // True when the value at `at` is one the file has as it is: each byte the file's own, none
  // dropped from within it (as a comment's would be, joining two tokens).
  bool AsWritten(std::size_t at) const {
    const std::size_t end = ValueEnd(at);
    for (std::size_t i = at; i < end; ++i) {
      if (origin_[i] != origin_[at] + (i - at) || shown_[origin_[i]] != text_[i]) return false;
    }
    return true;
  }

  std::string text_;
  std::string shown_;
  std::vector<std::size_t> origin_;  // for each byte of text_, the byte of shown_ it came from
  std::vector<bool> changed_;        // for each byte of text_, whether a repair put it there
  // For each key a repair gave a value, the value the plugin must read once all are made.
  std::map<std::string, json> meant_;
  FixOutcome outcome_;
};

}  // namespace

FixOutcome RepairLevelsText(const std::string& bytes) { return Repairer(bytes).Run(); }

}  // namespace level_preview
