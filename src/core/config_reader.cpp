// levels.json: opening, parsing with first-key-wins objects, and converting the three members.
#include "core/config_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <istream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/level_parameters.h"

namespace Quillomarvence {
namespace {

using json = nlohmann::json;

// Bytes from the stream's position to its end, or nothing for a stream that cannot seek (a pipe,
// most devices). The position is left where it was.
std::optional<std::uintmax_t> RemainingBytes(std::streambuf& buffer) {
  using pos_type = std::streambuf::pos_type;
  const pos_type kFailed(std::streambuf::off_type(-1));
  const pos_type start = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
  if (start == kFailed) return std::nullopt;
  const pos_type end = buffer.pubseekoff(0, std::ios::end, std::ios::in);
  buffer.pubseekpos(start, std::ios::in);
  if (end == kFailed || end < start) return std::nullopt;
  return static_cast<std::uintmax_t>(end - start);
}

// Hands on the bytes of another stream buffer, at most kMaxConfigBytes of them: asked for one
// more while the source still has one, it refuses the input. The size checked before reading
// can be outgrown by a file written meanwhile, and a pipe or a device has none.
class BoundedInput final : public std::streambuf {
 public:
  BoundedInput(std::streambuf& source, ConfigReadObserver& observer)
      : source_(source), observer_(observer) {}

  // Bytes handed on so far.
  std::size_t Consumed() const { return delivered_ - static_cast<std::size_t>(egptr() - gptr()); }

 protected:
  int_type underflow() override {
    if (delivered_ == kMaxConfigBytes) {
      if (traits_type::eq_int_type(source_.sgetc(), traits_type::eof())) return traits_type::eof();
      throw ConfigTooLarge();
    }
    const std::size_t wanted = std::min(sizeof buffer_, kMaxConfigBytes - delivered_);
    const std::streamsize got = source_.sgetn(buffer_, static_cast<std::streamsize>(wanted));
    if (got <= 0) return traits_type::eof();
    delivered_ += static_cast<std::size_t>(got);
    observer_.Took(std::string_view(buffer_, static_cast<std::size_t>(got)));
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  std::streambuf& source_;
  ConfigReadObserver& observer_;
  std::size_t delivered_ = 0;
  char buffer_[4096];
};

// A syntax error whose text states the position as one count of characters read ("parse error
// at 1: syntax error - unexpected end of input; ..."), the form operators find in the log. It is
// still the JSON library's parse_error, catchable as such.
class ConfigSyntaxError final : public json::parse_error {
 public:
  ConfigSyntaxError(const json::parse_error& original, std::string text)
      : json::parse_error(original), text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The library quotes everything the lexer read since the last token ("last read: '...'"), which
// for a file of a million blank lines before a stray byte is a message of megabytes. Only the end
// of that text says where the error is, so a long quote keeps its last kLastReadKept bytes.
constexpr std::size_t kLastReadKept = 120;

std::string ShortenLastRead(std::string_view message) {
  const std::optional<LastReadQuote> quote = FindLastReadQuote(message);
  if (!quote || quote->close - quote->start <= kLastReadKept) return std::string(message);
  const std::size_t start = quote->start;
  const std::size_t close = quote->close;
  std::size_t keep = close - kLastReadKept;
  // Start on a character: not inside a UTF-8 sequence (the closing quote ends the walk at the
  // latest), nor inside one of the library's escapes of a control character such as <U+000A>.
  while ((static_cast<unsigned char>(message[keep]) & 0xC0u) == 0x80u) ++keep;
  constexpr std::string_view kEscapeStart = "<U+";
  constexpr std::size_t kEscapeSize = 8;
  // Where no escape starts before `keep`, rfind gives npos, which is never below `keep`.
  const std::size_t escape = message.rfind(kEscapeStart, keep);
  if (escape < keep && keep < escape + kEscapeSize) keep = escape + kEscapeSize;
  std::string text(message.substr(0, start));
  text += "...";
  text += message.substr(keep);
  return text;
}

// Rewrites "...parse error at line L, column C: syntax error while parsing <what> - <detail>"
// into "...parse error at <position>: syntax error - <detail>". Other texts are kept.
std::string PositionalSyntaxText(const json::parse_error& error, std::size_t position) {
  const std::string_view original = error.what();
  constexpr std::string_view kPrefix = "[json.exception.parse_error.101] parse error";
  constexpr std::string_view kSyntax = "syntax error ";
  const std::size_t syntax = original.find(kSyntax);
  const std::size_t dash = original.find("- ", syntax == std::string_view::npos ? 0 : syntax);
  if (!original.starts_with(kPrefix) || syntax == std::string_view::npos ||
      dash == std::string_view::npos) {
    return std::string(original);
  }
  std::string text(kPrefix);
  text += " at ";
  text += std::to_string(position);
  text += ": syntax error ";
  text += ShortenLastRead(original.substr(dash));
  return text;
}

// The refusal of a bracket one level too deep, out of line: Open runs for every bracket.
[[noreturn]] void RefuseTooDeep(ConfigReadObserver& observer, std::size_t consumed) {
  observer.TooDeep(consumed);
  throw ConfigTooDeep();
}

// Builds the document as the parser reports values, without recursion, like the library's own
// builder except that a key already present in its object keeps its first value: later values
// of that key are parsed (and must be valid) but dropped.
class FirstKeyWinsBuilder {
 public:
  FirstKeyWinsBuilder(json& root, const BoundedInput& input, ConfigReadObserver& observer)
      : root_(root), input_(input), observer_(observer) {}

  bool null() { return Put(json(nullptr)); }
  bool boolean(bool value) { return Put(json(value)); }
  bool number_integer(json::number_integer_t value) { return Put(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return Put(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t& /*text*/) {
    return Put(json(value));
  }
  bool string(json::string_t& value) { return Put(json(std::move(value))); }
  bool binary(json::binary_t& value) { return Put(json(std::move(value))); }

  bool start_object(std::size_t /*size*/) { return Open(json::value_t::object); }
  bool end_object() { return Close(); }
  bool start_array(std::size_t /*size*/) { return Open(json::value_t::array); }
  bool end_array() { return Close(); }

  bool key(json::string_t& name) {
    if (skip_depth_ > 0) return true;
    auto& members = open_.back()->get_ref<json::object_t&>();
    auto [member, inserted] = members.try_emplace(std::move(name));
    if (inserted) {
      slot_ = &member->second;
    } else {
      drop_next_ = true;
    }
    observer_.Key(member->first, open_.size(), inserted, input_.Consumed());
    return true;
  }

  template <typename Exception>
  bool parse_error(std::size_t position, const std::string& last_token, const Exception& error) {
    observer_.ParseFailed(position, last_token.size(),
                          std::is_same_v<Exception, json::out_of_range>);
    if constexpr (std::is_same_v<Exception, json::parse_error>) {
      if (error.id == 101) throw ConfigSyntaxError(error, PositionalSyntaxText(error, position));
    }
    throw error;
  }

 private:
  // Places a finished value where the parser is, or drops it; returns where it went.
  json* Place(json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& container = *open_.back();
    if (container.is_array()) {
      auto& elements = container.get_ref<json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  // True when the value now starting belongs to a dropped key, or lies inside one.
  bool Dropping() {
    if (skip_depth_ > 0) return true;
    if (!drop_next_) return false;
    drop_next_ = false;
    return true;
  }

  bool Put(json&& value) {
    if (!Dropping()) Place(std::move(value));
    return true;
  }

  bool Open(json::value_t type) {
    // Dropped values count too: the bound is on the text's nesting, not on what is kept.
    if (open_.size() + skip_depth_ >= kMaxConfigDepth) RefuseTooDeep(observer_, input_.Consumed());
    if (skip_depth_ > 0 || drop_next_) {
      drop_next_ = false;
      ++skip_depth_;
    } else {
      open_.push_back(Place(json(type)));
    }
    return true;
  }

  bool Close() {
    if (skip_depth_ > 0) {
      --skip_depth_;
    } else {
      open_.pop_back();
    }
    return true;
  }

  json& root_;
  const BoundedInput& input_;
  ConfigReadObserver& observer_;
  std::vector<json*> open_;     // containers being filled, innermost last
  json* slot_ = nullptr;        // member of the innermost object awaiting its value
  bool drop_next_ = false;      // the next value belongs to a duplicate key
  std::size_t skip_depth_ = 0;  // nesting depth inside a dropped value
};

// The type error for a member that is neither a number nor a boolean.
[[noreturn]] void ThrowNotANumber(const json& value) {
  throw json::type_error::create(
      302, std::string("type must be number, but is ") + value.type_name(), nullptr);
}

// The member `key` of the document, turning a null document into an empty object and adding the
// key with a null value when it is missing, as keyed access on the document does.
json& Member(json& document, const char* key) {
  if (!document.is_null() && !document.is_object()) {
    throw json::type_error::create(
        305, std::string("cannot use operator[] with ") + document.type_name(), nullptr);
  }
  return document[key];
}

// Low 32 bits of an integer, read as two's complement: a conversion to a signed type is modular
// since C++20, so this is defined for every value.
std::int32_t LowBitsAsInt32(std::uint64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

ConfigOpenError::ConfigOpenError(int error_number)
    : std::runtime_error("Can't open levels.json"), error_number_(error_number) {}

ConfigTooLarge::ConfigTooLarge()
    : std::runtime_error("levels.json is larger than " + std::to_string(kMaxConfigBytes) +
                         " bytes") {}

ConfigTooDeep::ConfigTooDeep()
    : std::runtime_error("levels.json nests deeper than " + std::to_string(kMaxConfigDepth) +
                         " levels") {}

void ParseConfig(std::istream& in, json& document) {
  ConfigReadObserver unwatched;
  ParseConfig(in, document, unwatched);
}

void ParseConfig(std::istream& in, json& document, ConfigReadObserver& observer) {
  document = json(json::value_t::discarded);
  if (in.rdbuf() == nullptr) throw std::invalid_argument("ParseConfig: a stream without a buffer");
  std::streambuf& source = *in.rdbuf();
  BoundedInput bounded(source, observer);
  try {
    if (const auto remaining = RemainingBytes(source); remaining && *remaining > kMaxConfigBytes) {
      throw ConfigTooLarge();
    }
    std::istream input(&bounded);
    FirstKeyWinsBuilder builder(document, bounded, observer);
    json::sax_parse(input, &builder, json::input_format_t::json, /*strict=*/false);
  } catch (...) {
    // Whatever the parser had built goes now, not at the next read.
    document = json(json::value_t::discarded);
    throw;
  }
  observer.Finished(bounded.Consumed());
}

std::ifstream OpenConfigFile(const std::string& path) {
  errno = 0;
  std::ifstream stream(path);
  const int open_error = errno;
  // A directory opens on this platform but cannot be read; it is no configuration file either.
  // Where opening one fails outright, its own error would hide the reason. stat reads the name as
  // the stream does (on Windows in the ANSI code page, where std::filesystem would not).
  struct stat status {};
  const bool directory = ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  if (!stream.is_open() || directory) throw ConfigOpenError(directory ? EISDIR : open_error);
  return stream;
}

void ReadConfigFileAt(const std::string& path, json& document) {
  std::ifstream stream = OpenConfigFile(path);
  ParseConfig(stream, document);
}

std::optional<LastReadQuote> FindLastReadQuote(std::string_view message) {
  constexpr std::string_view kLastRead = "; last read: '";
  const std::size_t marker = message.find(kLastRead);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::size_t start = marker + kLastRead.size();
  // The quote ends the message, or "; expected " and one of the parser's names of a token follow
  // it. The quoted text may hold "'; expected " itself, so only a whole known suffix counts.
  constexpr std::string_view kExpected = "; expected ";
  constexpr std::string_view kTokenNames[] = {"true literal",
                                              "false literal",
                                              "null literal",
                                              "string literal",
                                              "number literal",
                                              "'['",
                                              "'{'",
                                              "']'",
                                              "'}'",
                                              "':'",
                                              "','",
                                              "end of input",
                                              "'[', '{', or a literal"};
  std::size_t end = message.size();
  for (const std::string_view name : kTokenNames) {
    if (!message.ends_with(name)) continue;
    const std::string_view before = message.substr(0, message.size() - name.size());
    if (before.ends_with(kExpected)) {
      end = before.size() - kExpected.size();
      break;
    }
  }
  if (end <= start || message[end - 1] != '\'') return std::nullopt;
  return LastReadQuote{marker, start, end - 1};
}

float ToChance(const json& value) {
  switch (value.type()) {
    case json::value_t::number_float: {
      const double number = value.get<double>();
      // The cast is defined only inside the float range. Beyond it, the nearest float is the
      // largest one up to halfway to 2^128, and an infinity from there on.
      constexpr float kLargest = std::numeric_limits<float>::max();
      constexpr double kHalfwayToOverflow = 0x1.ffffffp127;
      const double magnitude = std::fabs(number);
      if (magnitude <= kLargest) return static_cast<float>(number);
      const float beyond =
          magnitude < kHalfwayToOverflow ? kLargest : std::numeric_limits<float>::infinity();
      return std::signbit(number) ? -beyond : beyond;
    }
    case json::value_t::number_integer:
      return static_cast<float>(value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return static_cast<float>(value.get<std::uint64_t>());
    case json::value_t::boolean:
      return value.get<bool>() ? 1.0f : 0.0f;
    default:
      ThrowNotANumber(value);
  }
}

std::int32_t ToLevel(const json& value) {
  switch (value.type()) {
    case json::value_t::number_float: {
      const double number = value.get<double>();
      // Truncation stays in range exactly for -2^31 - 1 < number < 2^31 (NaN fails both tests).
      if (number > -2147483649.0 && number < 2147483648.0) return static_cast<std::int32_t>(number);
      return std::numeric_limits<std::int32_t>::min();
    }
    case json::value_t::number_integer:
      return LowBitsAsInt32(static_cast<std::uint64_t>(value.get<std::int64_t>()));
    case json::value_t::number_unsigned:
      return LowBitsAsInt32(value.get<std::uint64_t>());
    case json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    default:
      ThrowNotANumber(value);
  }
}

namespace {

void Put(std::atomic<float>& field, float value) { field.store(value, std::memory_order_relaxed); }
void Put(std::atomic<std::int32_t>& field, std::int32_t value) {
  field.store(value, std::memory_order_relaxed);
}
void Put(float& field, float value) { field = value; }
void Put(std::int32_t& field, std::int32_t value) { field = value; }

// Converts Chance, MinLevel and MaxLevel of `document` in that order, putting each into `target`
// as soon as it is converted, before the next key is looked up.
template <typename Target>
void ConvertInto(json& document, Target& target) {
  Put(target.Chance, ToChance(Member(document, "Chance")));
  Put(target.MinLevel, ToLevel(Member(document, "MinLevel")));
  Put(target.MaxLevel, ToLevel(Member(document, "MaxLevel")));
}

}  // namespace

void ApplyLevelParameters() { ConvertInto(ConfigDocument, LevelParameters); }

LevelParameterSet ConvertLevelParameters(json& document) {
  LevelParameterSet values;
  ConvertInto(document, values);
  return values;
}

}  // namespace Quillomarvence
