// Fuzz target: arbitrary bytes as levels.json, read and applied as the plugin does, checked against
// the JSON library's own parsers.
//
// Each input is written to levels.json in a server folder of this process's own, read with
// ReadConfigFile and applied with ApplyLevelParameters. Two independent readings of the bytes a
// text stream delivers of that file (on Windows, CR LF as LF and nothing from a Ctrl-Z on) give
// the expected outcome:
//  - the library's callback parser with a callback that drops every repeated key of an object,
//    which yields the first-occurrence document the reader must produce;
//  - the library's plain stream parser (`in >> j`, last occurrence wins), which must agree on
//    success or failure and, when no key repeats, on the document.
// From the first-occurrence document follow the values LevelParameters must take (converted by
// reference conversions written independently of the reader), where applying must stop and
// with which text, and what ConfigDocument holds afterwards. The callback parser also marks where
// the text first nests deeper than the reader's bound, and the input's size is compared with the
// size bound: there the reader must refuse the file. Read once more with an observer, the reader
// must end the same way and show what it read: a prefix of the bytes within the bound, each key
// at its closing quote, a failure where its exception says, the value finished exactly when it
// was read. Any difference traps.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config_reader.h"
#include "core/level_parameters.h"
#include "sim/host/host.h"
#include "text_stream.h"

namespace {

using json = nlohmann::json;
using Quillomarvence::ConfigDocument;
using Quillomarvence::LevelParameters;
using Quillomarvence::LevelParameterSet;

constexpr const char* kKeys[] = {"Chance", "MinLevel", "MaxLevel"};

// Values in force before each input. The Chance pattern is a NaN, which no JSON number converts
// to, so a stray write of Chance always shows.
const LevelParameterSet kBefore{std::bit_cast<float>(0x7FC0BEEFu), -123456789, 987654321};

std::filesystem::path g_root;         // this process's server folder
std::filesystem::path g_config_path;  // levels.json inside it

[[noreturn]] void Violation(const std::string& what) {
  std::fprintf(stderr, "config_fuzzer: violation: %s\n", what.c_str());
  std::fflush(stderr);
  __builtin_trap();
}

// Traps with `message` unless `condition` holds; the message is only built when it fails.
#define CHECK_OR_TRAP(condition, message) \
  do {                                    \
    if (!(condition)) Violation(message); \
  } while (false)

void RemoveServerFolder() {
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

void WriteConfig(const std::uint8_t* data, std::size_t size) {
  std::ofstream out(g_config_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  CHECK_OR_TRAP(!out.fail(), "cannot write " + g_config_path.string());
}

// How one parse ended: a document, or the library's exception as id, byte position and text, or
// (the reader's own refusals, and the first-occurrence reading's depth bound) a refusal.
struct Outcome {
  bool ok = false;
  bool refused = false;
  int id = 0;
  std::size_t byte = 0;
  std::string text;
  json document;
};

// Thrown by the first-occurrence reading where the text first nests too deep.
struct TooDeep {};

template <typename Parse>
Outcome Run(Parse parse) {
  Outcome outcome;
  try {
    parse(outcome.document);
    outcome.ok = true;
  } catch (const TooDeep&) {
    outcome.refused = true;
  } catch (const json::parse_error& e) {
    outcome.id = e.id;
    outcome.byte = e.byte;
    outcome.text = e.what();
  } catch (const json::exception& e) {
    outcome.id = e.id;
    outcome.text = e.what();
  }
  return outcome;
}

// The first-occurrence document, through the library's callback parser: a key already present
// in its object is refused, so its value is parsed but not stored. Keys are tracked per nesting
// depth; an object's set starts empty when the object starts (start events arrive even inside
// refused values, end events do not, so nothing relies on them). A start event's depth counts the
// containers around it, refused ones too, so the reader's depth bound is crossed where a start
// event's depth reaches it; the reading stops there as the reader must.
Outcome FirstOccurrenceReading(const std::string& bytes, std::size_t& repeated_keys) {
  repeated_keys = 0;
  return Run([&](json& document) {
    std::vector<std::vector<std::string>> seen;  // keys of the open object at each depth
    const json::parser_callback_t callback = [&](int depth, json::parse_event_t event,
                                                 json& parsed) {
      const auto level = static_cast<std::size_t>(depth);
      if ((event == json::parse_event_t::object_start ||
           event == json::parse_event_t::array_start) &&
          level >= Quillomarvence::kMaxConfigDepth) {
        throw TooDeep{};
      }
      if (event == json::parse_event_t::object_start) {
        if (seen.size() <= level + 1) seen.resize(level + 2);
        seen[level + 1].clear();
      } else if (event == json::parse_event_t::key) {
        if (seen.size() <= level) seen.resize(level + 1);
        const auto& name = parsed.get_ref<const std::string&>();
        for (const auto& earlier : seen[level]) {
          if (earlier == name) {
            ++repeated_keys;
            return false;
          }
        }
        seen[level].push_back(name);
      }
      return true;
    };
    std::istringstream in(bytes);
    nlohmann::detail::parser<json, nlohmann::detail::input_stream_adapter>(
        nlohmann::detail::input_adapter(in), callback, /*allow_exceptions=*/true,
        /*skip_comments=*/false)
        .parse(/*strict=*/false, document);
  });
}

// The library's plain stream reading: one value, the last occurrence of a key wins.
Outcome StreamReading(const std::string& bytes) {
  return Run([&](json& document) {
    std::istringstream in(bytes);
    in >> document;
  });
}

// Exact structural equality: same types (integer kinds distinguished), same keys and order,
// floating values bit for bit. Iterative, so deep documents cannot exhaust the stack.
bool SameDocument(const json& a, const json& b) {
  std::vector<std::pair<const json*, const json*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->type() != y->type()) return false;
    switch (x->type()) {
      case json::value_t::object: {
        const auto& xo = x->get_ref<const json::object_t&>();
        const auto& yo = y->get_ref<const json::object_t&>();
        if (xo.size() != yo.size()) return false;
        for (auto xi = xo.begin(), yi = yo.begin(); xi != xo.end(); ++xi, ++yi) {
          if (xi->first != yi->first) return false;
          pending.emplace_back(&xi->second, &yi->second);
        }
        break;
      }
      case json::value_t::array: {
        const auto& xa = x->get_ref<const json::array_t&>();
        const auto& ya = y->get_ref<const json::array_t&>();
        if (xa.size() != ya.size()) return false;
        for (std::size_t i = 0; i < xa.size(); ++i) pending.emplace_back(&xa[i], &ya[i]);
        break;
      }
      case json::value_t::number_float:
        if (std::bit_cast<std::uint64_t>(x->get<double>()) !=
            std::bit_cast<std::uint64_t>(y->get<double>())) {
          return false;
        }
        break;
      default:
        if (*x != *y) return false;
    }
  }
  return true;
}

// Reference conversions, independent of the reader's. To float: the exact value as text,
// rounded once by strtof (to nearest, beyond the float range an infinity).
std::optional<float> ReferenceChance(const json& value) {
  char text[64];
  switch (value.type()) {
    case json::value_t::number_float:
      std::snprintf(text, sizeof text, "%a", value.get<double>());
      break;
    case json::value_t::number_integer:
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value.get<std::int64_t>()));
      break;
    case json::value_t::number_unsigned:
      std::snprintf(text, sizeof text, "%llu",
                    static_cast<unsigned long long>(value.get<std::uint64_t>()));
      break;
    case json::value_t::boolean:
      return value.get<bool>() ? 1.0f : 0.0f;
    default:
      return std::nullopt;
  }
  return std::strtof(text, nullptr);
}

// To int32: floating values truncated, INT32_MIN when the truncation does not fit; integers
// reduced modulo 2^32 into the signed range.
std::optional<std::int32_t> ReferenceLevel(const json& value) {
  auto from_low_bits = [](std::uint64_t bits) {
    const auto low = static_cast<std::int64_t>(bits % (std::uint64_t{1} << 32));
    return static_cast<std::int32_t>(low >= (std::int64_t{1} << 31) ? low - (std::int64_t{1} << 32)
                                                                    : low);
  };
  switch (value.type()) {
    case json::value_t::number_float: {
      const double truncated = std::trunc(value.get<double>());
      if (truncated >= -2147483648.0 && truncated <= 2147483647.0)
        return static_cast<std::int32_t>(truncated);
      return std::numeric_limits<std::int32_t>::min();
    }
    case json::value_t::number_integer:
      return from_low_bits(static_cast<std::uint64_t>(value.get<std::int64_t>()));
    case json::value_t::number_unsigned:
      return from_low_bits(value.get<std::uint64_t>());
    case json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    default:
      return std::nullopt;
  }
}

// What applying the first-occurrence document must do: the parameters afterwards, the type
// error's text if it fails (empty: success), and the document afterwards.
struct ExpectedApply {
  LevelParameterSet parameters = kBefore;
  std::string error;
  json document;
};

ExpectedApply ExpectApply(const json& read) {
  ExpectedApply expected;
  expected.document = read;
  json& document = expected.document;
  if (!document.is_null() && !document.is_object()) {
    expected.error = std::string("[json.exception.type_error.305] cannot use operator[] with ") +
                     document.type_name();
    return expected;
  }
  if (document.is_null()) document = json::object();
  for (int index = 0; index < 3; ++index) {
    // A missing key is added with a null value, as keyed access does.
    const json& value = document[kKeys[index]];
    bool converted = false;
    if (index == 0) {
      if (const auto chance = ReferenceChance(value)) {
        expected.parameters.Chance = *chance;
        converted = true;
      }
    } else if (const auto level = ReferenceLevel(value)) {
      (index == 1 ? expected.parameters.MinLevel : expected.parameters.MaxLevel) = *level;
      converted = true;
    }
    if (!converted) {
      expected.error = std::string("[json.exception.type_error.302] type must be number, but is ") +
                       value.type_name();
      return expected;
    }
  }
  return expected;
}

std::string Describe(const LevelParameterSet& p) {
  char text[128];
  std::snprintf(text, sizeof text, "{Chance %a (bits %08x), MinLevel %d, MaxLevel %d}",
                static_cast<double>(p.Chance), std::bit_cast<std::uint32_t>(p.Chance), p.MinLevel,
                p.MaxLevel);
  return text;
}

void CheckParameters(const LevelParameterSet& expected, const char* when) {
  const LevelParameterSet actual = LevelParameters.Load();
  const bool same = std::bit_cast<std::uint32_t>(actual.Chance) ==
                        std::bit_cast<std::uint32_t>(expected.Chance) &&
                    actual.MinLevel == expected.MinLevel && actual.MaxLevel == expected.MaxLevel;
  CHECK_OR_TRAP(same, std::string(when) + ": LevelParameters " + Describe(actual) + ", expected " +
                          Describe(expected));
}

// The reader's syntax-error text: the character position, then the library's own detail.
std::string ExpectedSyntaxText(const Outcome& reference) {
  const std::string_view text = reference.text;
  const std::size_t syntax = text.find("syntax error ");
  const std::size_t dash =
      syntax == std::string_view::npos ? std::string_view::npos : text.find("- ", syntax);
  if (dash == std::string_view::npos) return reference.text;
  return "[json.exception.parse_error.101] parse error at " + std::to_string(reference.byte) +
         ": syntax error " + std::string(text.substr(dash));
}

// The reader's text equals the expected one, or, where the library quoted a long "last read" text,
// keeps the same beginning and only the end of that quote after "...".
bool MatchesSyntaxText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return true;
  constexpr std::string_view kLastRead = "; last read: '";
  const std::size_t quote = expected.find(kLastRead);
  if (quote == std::string::npos) return false;
  const std::size_t head = quote + kLastRead.size();
  if (actual.compare(0, head, expected, 0, head) != 0 || actual.compare(head, 3, "...") != 0)
    return false;
  const std::string_view kept = std::string_view(actual).substr(head + 3);
  return kept.size() < expected.size() - head && std::string_view(expected).ends_with(kept) &&
         kept.size() <= 200;
}

// Runs one read through the plugin's reader and classifies how it ended, trapping on any
// exception the reader must not throw.
template <typename Read>
Outcome ClassifyPluginRead(Read read) {
  Outcome outcome;
  try {
    read();
    outcome.ok = true;
  } catch (const json::parse_error& e) {
    outcome.id = e.id;
    outcome.byte = e.byte;
    outcome.text = e.what();
    CHECK_OR_TRAP(e.id == 101, "parse error with id " + std::to_string(e.id) + ": " + outcome.text);
  } catch (const json::out_of_range& e) {
    outcome.id = e.id;
    outcome.text = e.what();
    CHECK_OR_TRAP(e.id == 406, "range error with id " + std::to_string(e.id) + ": " + outcome.text);
  } catch (const json::exception& e) {
    Violation(std::string("reading threw an undocumented JSON library error: ") + e.what());
  } catch (const std::runtime_error& e) {
    outcome.refused = true;
    outcome.text = e.what();
  } catch (const std::exception& e) {
    Violation(std::string("reading threw an undocumented exception: ") + e.what());
  } catch (...) {
    Violation("reading threw something that is not a std::exception");
  }
  return outcome;
}

// Reads levels.json with the plugin's reader; the outcome as the reader reported it.
Outcome ReadWithPlugin() {
  return ClassifyPluginRead([] { Quillomarvence::ReadConfigFile(); });
}

// Keeps what the reader shows of a read.
class RecordingObserver final : public Quillomarvence::ConfigReadObserver {
 public:
  struct ShownKey {
    std::string key;
    std::size_t depth;
    std::size_t consumed;
  };
  struct ParseFailure {
    std::size_t position;
    std::size_t token_size;
    bool number_too_large;
  };

  void Took(std::string_view bytes) override { taken.append(bytes); }
  void Key(const std::string& key, std::size_t depth, bool /*first*/,
           std::size_t consumed) override {
    keys.push_back({key, depth, consumed});
  }
  void ParseFailed(std::size_t position, std::size_t token_size, bool number_too_large) override {
    parse_failure = ParseFailure{position, token_size, number_too_large};
  }
  void TooDeep(std::size_t consumed) override { too_deep_at = consumed; }
  void Finished(std::size_t consumed) override { finished_at = consumed; }

  std::string taken;
  std::vector<ShownKey> keys;
  std::optional<ParseFailure> parse_failure;
  std::optional<std::size_t> too_deep_at;
  std::optional<std::size_t> finished_at;
};

// Reads levels.json again, opened and parsed as ReadConfigFile does but watched: it must end as
// the plugin's read `plain` did, with the same document (ConfigDocument, not yet applied), and
// what the observer was shown must hold for `bytes`, what the text stream delivers of the file.
void CheckObservedRead(const Outcome& plain, const std::string& bytes) {
  json document;
  RecordingObserver observer;
  const Outcome observed = ClassifyPluginRead([&] {
    std::ifstream stream = Quillomarvence::OpenConfigFile(g_config_path.string());
    Quillomarvence::ParseConfig(stream, document, observer);
  });
  CHECK_OR_TRAP(
      observed.ok == plain.ok && observed.refused == plain.refused && observed.id == plain.id &&
          observed.byte == plain.byte && observed.text == plain.text,
      "a watched read ended with '" + observed.text + "', the plugin's with '" + plain.text + "'");
  CHECK_OR_TRAP(plain.ok ? SameDocument(document, ConfigDocument) : document.is_discarded(),
                "a watched read kept another document");

  const std::string& taken = observer.taken;
  CHECK_OR_TRAP(taken.size() <= Quillomarvence::kMaxConfigBytes && bytes.starts_with(taken),
                "the bytes shown as taken are not the start of the file within the bound");
  for (const auto& key : observer.keys) {
    CHECK_OR_TRAP(key.depth >= 1 && key.consumed >= 1 && key.consumed <= taken.size() &&
                      taken[key.consumed - 1] == '"',
                  "key \"" + key.key + "\" is not shown at its closing quote");
  }
  CHECK_OR_TRAP(observer.finished_at.has_value() == plain.ok &&
                    (!plain.ok || *observer.finished_at <= taken.size()),
                "the value was shown finished where it was not read, or beyond what was taken");

  const bool parse_failed = !plain.ok && !plain.refused;
  CHECK_OR_TRAP(observer.parse_failure.has_value() == parse_failed,
                "a parse failure shown where the parser did not fail, or not shown where it did");
  if (const auto& failure = observer.parse_failure) {
    CHECK_OR_TRAP(failure->number_too_large == (plain.id == 406),
                  "a number too large shown for another failure, or the other way round");
    CHECK_OR_TRAP(failure->position >= 1 && failure->position - 1 <= taken.size(),
                  "a parse failure shown beyond what was taken");
    CHECK_OR_TRAP(failure->number_too_large ? failure->token_size <= failure->position
                                            : failure->position == plain.byte,
                  "a parse failure shown at another position than its exception's");
  }
  const bool too_deep = plain.refused && plain.text == "levels.json nests deeper than 512 levels";
  CHECK_OR_TRAP(observer.too_deep_at.has_value() == too_deep,
                "nesting too deep shown where it was not refused, or not shown where it was");
  if (const auto& at = observer.too_deep_at) {
    CHECK_OR_TRAP(
        *at >= 1 && *at <= taken.size() && (taken[*at - 1] == '[' || taken[*at - 1] == '{'),
        "nesting too deep not shown at a bracket");
  }
}

// Where the server folder goes: TMPDIR when set, otherwise memory-backed /dev/shm when present.
// levels.json is rewritten for every input, and on a disk file system rewriting a truncated
// file forces it out to the device each time, which would dominate the run.
std::filesystem::path ScratchBase() {
  std::error_code ignored;
  if (std::getenv("TMPDIR") == nullptr && std::filesystem::is_directory("/dev/shm", ignored))
    return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// A new folder below ScratchBase(); create_directory reports whether it made it, so a name that
// is taken is never shared.
std::filesystem::path MakeScratchFolder() {
  std::random_device seed;
  std::mt19937_64 names(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        ScratchBase() / ("qm-config-fuzz-" + std::to_string(names()));
    if (std::filesystem::create_directory(folder)) return folder;
  }
  Violation("cannot create a scratch folder below " + ScratchBase().string());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  g_root = MakeScratchFolder();
  const std::filesystem::path plugin_dir = g_root / "ArkApi" / "Plugins" / "Quillomarvence";
  std::filesystem::create_directories(plugin_dir);
  g_config_path = plugin_dir / "levels.json";
  // The host the reader asks for the server's directory; it lives as long as the process.
  static sim::Host host;
  host.SetCurrentDir(g_root.string());
  std::atexit(RemoveServerFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes =
      qm_fuzz::TextStreamBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t repeated_keys = 0;
  const bool too_large = size > Quillomarvence::kMaxConfigBytes;
  const Outcome first = too_large ? Outcome{} : FirstOccurrenceReading(bytes, repeated_keys);
  const Outcome stream = too_large ? Outcome{} : StreamReading(bytes);

  if (too_large || first.refused) {
    // The reader refuses the file before the library readings could disagree.
    WriteConfig(data, size);
    LevelParameters.Store(kBefore);
    const Outcome read = ReadWithPlugin();
    CheckObservedRead(read, bytes);
    const std::string expected = too_large ? "levels.json is larger than 1048576 bytes"
                                           : "levels.json nests deeper than 512 levels";
    CHECK_OR_TRAP(
        read.refused && read.text == expected,
        "the reader ended with '" + read.text + "', expected the refusal '" + expected + "'");
    CHECK_OR_TRAP(ConfigDocument.is_discarded(), "a refused read kept a document");
    CheckParameters(kBefore, "after a refused read");
    return 0;
  }

  // The two library readings differ only in which occurrence of a key they keep.
  CHECK_OR_TRAP(first.ok == stream.ok && first.id == stream.id && first.text == stream.text,
                "library readings disagree: '" + first.text + "' vs '" + stream.text + "'");
  if (first.ok && repeated_keys == 0) {
    CHECK_OR_TRAP(SameDocument(first.document, stream.document),
                  "library readings of a document without repeats differ");
  }
  if (!first.ok) {
    CHECK_OR_TRAP(
        (first.id == 101 && first.text.starts_with("[json.exception.parse_error.101] ")) ||
            (first.id == 406 &&
             first.text.starts_with("[json.exception.out_of_range.406] number overflow parsing '")),
        "the library reports an undocumented failure: " + first.text);
  }

  WriteConfig(data, size);
  LevelParameters.Store(kBefore);
  const Outcome read = ReadWithPlugin();
  CheckObservedRead(read, bytes);

  CHECK_OR_TRAP(!read.refused, "the reader refused a file within its bounds: " + read.text);
  CHECK_OR_TRAP(read.ok == first.ok,
                read.ok ? "the reader accepted what the library rejects: " + first.text
                        : "the reader rejected what the library accepts: " + read.text);
  if (!read.ok) {
    CHECK_OR_TRAP(ConfigDocument.is_discarded(), "a failed read kept a partial document");
    CHECK_OR_TRAP(read.id == first.id,
                  "failure kinds differ: '" + read.text + "' vs '" + first.text + "'");
    if (read.id == 101) {
      CHECK_OR_TRAP(read.byte == first.byte,
                    "syntax error at a different position: " + read.text + " vs " + first.text);
      CHECK_OR_TRAP(
          MatchesSyntaxText(read.text, ExpectedSyntaxText(first)),
          "syntax error text '" + read.text + "', expected '" + ExpectedSyntaxText(first) + "'");
    } else {
      CHECK_OR_TRAP(read.text == first.text,
                    "range error text '" + read.text + "', expected '" + first.text + "'");
    }
    CheckParameters(kBefore, "after a failed read");
    return 0;
  }

  CHECK_OR_TRAP(SameDocument(ConfigDocument, first.document),
                "the document read differs from the first-occurrence reading");

  const ExpectedApply expected = ExpectApply(first.document);
  std::string error;
  try {
    Quillomarvence::ApplyLevelParameters();
  } catch (const json::type_error& e) {
    error = e.what();
    CHECK_OR_TRAP(e.id == 302 || e.id == 305,
                  "type error with id " + std::to_string(e.id) + ": " + error);
  } catch (const std::exception& e) {
    Violation(std::string("applying threw an undocumented exception: ") + e.what());
  } catch (...) {
    Violation("applying threw something that is not a std::exception");
  }
  CHECK_OR_TRAP(error == expected.error,
                "applying ended with '" + error + "', expected '" + expected.error + "'");
  CheckParameters(expected.parameters,
                  expected.error.empty() ? "after applying" : "after a failed apply");
  CHECK_OR_TRAP(SameDocument(ConfigDocument, expected.document),
                "the document after applying is not the one read plus the "
                "keys looked up");
  return 0;
}
