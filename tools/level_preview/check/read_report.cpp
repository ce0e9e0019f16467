// The plugin's reader watched through its observer, and what it showed turned into places in the
// text: the members, the text after the value, where reading failed.
#include "tools/level_preview/check/read_report.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <streambuf>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config_reader.h"

namespace level_preview {
namespace {

using json = nlohmann::json;
using Quillomarvence::IsJsonSpace;

// Notes what the reader shows as it reads; Locate turns it into offsets once the reader stopped.
class ReportingObserver final : public Quillomarvence::ConfigReadObserver {
 public:
  explicit ReportingObserver(ConfigReadReport& report) : report_(report) {}

  void Took(std::string_view bytes) override { report_.text.append(bytes); }

  void Key(const std::string& key, std::size_t depth, bool first, std::size_t consumed) override {
    if (depth != 1) return;
    report_.members.push_back({key, 0, 0, first});
    key_ends_.push_back(consumed);
  }

  void ParseFailed(std::size_t position, std::size_t token_size, bool number_too_large) override {
    report_.error_offset = number_too_large ? position - token_size : position - 1;
  }

  void TooDeep(std::size_t consumed) override { report_.error_offset = consumed - 1; }

  void Finished(std::size_t consumed) override { value_end_ = consumed; }

  // For each member, the bytes consumed when its key had been read, its closing quote last.
  const std::vector<std::size_t>& key_ends() const { return key_ends_; }
  // The bytes consumed when the first value had been read whole.
  std::size_t value_end() const { return value_end_; }

 private:
  ConfigReadReport& report_;
  std::vector<std::size_t> key_ends_;
  std::size_t value_end_ = 0;
};

std::size_t SkipSpace(const std::string& text, std::size_t at) {
  while (at < text.size() && IsJsonSpace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// The opening quote of the key whose closing quote is at `close`. Inside a string every quote is
// escaped, hence right after a backslash; the opening quote follows the object's brace, a comma or
// whitespace. So it is the nearest quote before `close` that no backslash precedes.
std::size_t OpeningQuote(const std::string& text, std::size_t close) {
  std::size_t at = close - 1;
  while (text[at] != '"' || text[at - 1] == '\\') --at;
  return at;
}

// Where the first value and each member lie, once the reader has stopped.
void Locate(ConfigReadReport& report, const std::vector<std::size_t>& key_ends) {
  const std::string& text = report.text;
  report.byte_order_mark = text.starts_with("\xEF\xBB\xBF");
  report.value_offset = SkipSpace(text, report.byte_order_mark ? 3 : 0);
  for (std::size_t i = 0; i < key_ends.size(); ++i) {
    ConfigReadReport::Member& member = report.members[i];
    member.key_offset = OpeningQuote(text, key_ends[i] - 1);
    std::size_t value = SkipSpace(text, key_ends[i]);
    if (value < text.size() && text[value] == ':') value = SkipSpace(text, value + 1);
    member.value_offset = value;
  }
}

// The first byte from `at` on that is not JSON whitespace, or the end of the input. Looks through
// the bytes the reader took, then reads on from `source`, appending to them, until kMaxConfigBytes
// bytes are taken in all, where the input ends for the reader too.
std::size_t FindTrailingText(std::streambuf& source, std::string& text, std::size_t at) {
  for (;; ++at) {
    if (at == text.size()) {
      char block[4096];
      const std::size_t room =
          std::min(sizeof block, Quillomarvence::kMaxConfigBytes - text.size());
      const std::streamsize got = source.sgetn(block, static_cast<std::streamsize>(room));
      if (got <= 0) return at;  // the end of the input, or the bound
      text.append(block, static_cast<std::size_t>(got));
    }
    if (!IsJsonSpace(static_cast<unsigned char>(text[at]))) return at;
  }
}

// The plugin's OpenConfigFile, noting in `report` why the file did not open.
std::ifstream OpenNotingWhy(const std::string& path, ConfigReadReport& report) {
  try {
    return Quillomarvence::OpenConfigFile(path);
  } catch (const Quillomarvence::ConfigOpenError& error) {
    report.open_error = error.error_number();
    throw;
  }
}

}  // namespace

void ParseConfigWithReport(std::istream& in, json& document, ConfigReadReport& report) {
  ConfigReadReport fresh;
  fresh.opened = report.opened;
  fresh.open_error = report.open_error;
  report = std::move(fresh);
  ReportingObserver observer(report);
  try {
    Quillomarvence::ParseConfig(in, document, observer);
  } catch (const Quillomarvence::ConfigTooLarge&) {
    report.exceeded = ConfigReadReport::Bound::kSize;
    Locate(report, observer.key_ends());
    throw;
  } catch (const Quillomarvence::ConfigTooDeep&) {
    report.exceeded = ConfigReadReport::Bound::kDepth;
    Locate(report, observer.key_ends());
    throw;
  } catch (...) {
    Locate(report, observer.key_ends());
    throw;
  }
  report.trailing_offset = FindTrailingText(*in.rdbuf(), report.text, observer.value_end());
  Locate(report, observer.key_ends());
}

void ReadConfigFileWithReport(const std::string& path, json& document, ConfigReadReport& report) {
  report = ConfigReadReport{};
  std::ifstream stream = OpenNotingWhy(path, report);
  report.opened = true;
  ParseConfigWithReport(stream, document, report);
}

}  // namespace level_preview
