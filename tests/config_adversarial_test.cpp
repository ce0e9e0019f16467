// Hostile levels.json files read through ReadConfigFile: each ends in a clear error of a known kind, or is read correctly.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config_reader.h"
#include "core/level_parameters.h"
#include "support/test_host.h"

namespace Quillomarvence {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr LevelParameterSet kBefore{7.0f, 7, 7};
constexpr std::size_t kMillion = 1'000'000;

enum class Failure { kNone, kOpen, kParse, kType };

struct AdversarialCase {
  const char* name;
  std::function<void(const fs::path& config)> make;  // leaves levels.json at `config`
  Failure failure;
  std::string error;                  // the exception's text: exact for kOpen and kType, else a part of it
  LevelParameterSet expected = kBefore;
  json members = nullptr;             // members the document must hold afterwards (null: not checked)
  bool needs_unprivileged = false;    // meaningless for a user who may read any file
};

// Test names show the case, not its bytes.
void PrintTo(const AdversarialCase& c, std::ostream* os) { *os << c.name; }

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

auto Bytes(std::string bytes) {
  return [bytes = std::move(bytes)](const fs::path& config) { Write(config, bytes); };
}

const std::string kGood = R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})";

// 100 MiB of blanks, written in pieces. Blanks only: the JSON library's error text quotes all
// the whitespace read since the last token, each tab or line end escaped as "<U+000A>", which
// for this much of them takes seconds even in an optimised build and a gigabyte of memory.
void HundredMegabytesOfWhitespace(const fs::path& config) {
  const std::string block(1024 * 1024, ' ');
  std::ofstream out(config, std::ios::binary | std::ios::trunc);
  for (int i = 0; i < 100; ++i) out << block;
  ASSERT_TRUE(out.good());
}

std::string NestedArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string NestedObjects(std::size_t depth) {
  std::string bytes;
  bytes.reserve(depth * 6 + 2);
  for (std::size_t i = 0; i < depth; ++i) bytes += R"({"a":)";
  bytes += "0";
  bytes.append(depth, '}');
  return bytes;
}

// A server folder of the test's own, whose path the host reports as its current directory.
class AdversarialConfig : public testing::TestWithParam<AdversarialCase> {
 protected:
  qm_test::TestHost host_;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qm-adversarial-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "ArkApi/Plugins/Quillomarvence");
    host_.SetCurrentDir(root_.string());
  }
  void TearDown() override {
        ConfigDocument = nullptr;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path config() const { return root_ / "ArkApi/Plugins/Quillomarvence/levels.json"; }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

TEST_P(AdversarialConfig, fails_clearly_or_reads_correctly) {
  const AdversarialCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(c.make(config()));
  if (c.needs_unprivileged && geteuid() == 0) {
    // The superuser reads any file, so the read runs in a child that has become an ordinary user
    // (nobody); the folders on the way are opened to it, only the file itself stays closed.
    const auto open_folder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    for (fs::path folder = config().parent_path(); folder != root().parent_path(); folder = folder.parent_path()) {
      fs::permissions(folder, open_folder);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
      try {
        ReadConfigFile();
      } catch (const std::runtime_error& e) {
        _exit(c.error == e.what() ? 0 : 2);
      } catch (...) {
        _exit(2);
      }
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the file was read, 2: another failure, 3: could not drop to nobody";
    return;
  }
  LevelParameters = kBefore;
  const json marker = {{"previous", true}};
  ConfigDocument = marker;

  Failure failure = Failure::kNone;
  std::string text;
  try {
    ReadConfigFile();
    try {
      ApplyLevelParameters();
    } catch (const json::type_error& e) {
      failure = Failure::kType;
      text = e.what();
    }
  } catch (const json::parse_error& e) {
    failure = Failure::kParse;
    text = e.what();
    EXPECT_EQ(e.id, 101);
  } catch (const json::exception& e) {
    FAIL() << "unexpected JSON library error: " << e.what();
  } catch (const std::runtime_error& e) {
    failure = Failure::kOpen;
    text = e.what();
  }

  EXPECT_EQ(failure, c.failure) << text;
  if (c.failure == Failure::kOpen || c.failure == Failure::kType) {
    EXPECT_EQ(text, c.error);
  } else if (c.failure == Failure::kParse) {
    EXPECT_TRUE(text.starts_with("[json.exception.parse_error.101] parse error at ")) << text;
    EXPECT_NE(text.find(c.error), std::string::npos) << text;
  }
  // A file that cannot be opened leaves the previous document alone.
  if (c.failure == Failure::kOpen) EXPECT_EQ(ConfigDocument, marker);
  EXPECT_EQ(LevelParameters.Chance, c.expected.Chance);
  EXPECT_EQ(LevelParameters.MinLevel, c.expected.MinLevel);
  EXPECT_EQ(LevelParameters.MaxLevel, c.expected.MaxLevel);
  for (const auto& [key, value] : c.members.items()) {
    ASSERT_TRUE(ConfigDocument.contains(key)) << "missing member of " << key.size() << " bytes";
    EXPECT_EQ(ConfigDocument[key], value);
  }
}

const std::string kEndOfInput = "syntax error - unexpected end of input; expected '[', '{', or a literal";

INSTANTIATE_TEST_SUITE_P(
    Files, AdversarialConfig,
    testing::Values(
        AdversarialCase{"directory", [](const fs::path& config) { fs::create_directory(config); }, Failure::kOpen,
                        "Can't open levels.json"},
        AdversarialCase{"unreadable",
                        [](const fs::path& config) {
                          Write(config, kGood);
                          fs::permissions(config, fs::perms::none);
                        },
                        Failure::kOpen, "Can't open levels.json", kBefore, nullptr, true},
        // Unopenable for every user, the superuser included.
        AdversarialCase{"symlink_to_itself", [](const fs::path& config) { fs::create_symlink(config, config); },
                        Failure::kOpen, "Can't open levels.json"},
        AdversarialCase{"empty", Bytes(""), Failure::kParse, "parse error at 1: " + kEndOfInput},
        AdversarialCase{"hundred_megabytes_of_whitespace", HundredMegabytesOfWhitespace, Failure::kParse,
                        "parse error at 104857601: " + kEndOfInput},
        // Reading stops at the first zero byte, so an endless file of them is no endless read.
        AdversarialCase{"symlink_to_endless_zeros",
                        [](const fs::path& config) { fs::create_symlink("/dev/zero", config); }, Failure::kParse,
                        "parse error at 1: " + kEndOfInput},
        // A file whose tail the file system filled with zeros after a crash.
        AdversarialCase{"zero_filled_tail", Bytes(R"({"Chance": 0.5, )" + std::string(4096, '\0')),
                        Failure::kParse, "unexpected end of input"},
        // Neither reading nor destroying the document may recurse per level.
        AdversarialCase{"million_nested_arrays",
                        [](const fs::path& config) { Write(config, NestedArrays(kMillion)); }, Failure::kType,
                        "[json.exception.type_error.305] cannot use operator[] with array"},
        AdversarialCase{"million_nested_objects_in_a_member",
                        [](const fs::path& config) {
                          Write(config, R"({"Chance": 0.5, "MinLevel": 30, "Deep": )" + NestedObjects(kMillion) +
                                            R"(, "MaxLevel": 150})");
                        },
                        Failure::kNone, "", {0.5f, 30, 150}},
        AdversarialCase{"invalid_utf8_byte_in_ignored_string", Bytes(R"({"Note": "caf)" "\xFF" R"(", )" + kGood.substr(1)),
                        Failure::kParse, "ill-formed UTF-8 byte"},
        AdversarialCase{"overlong_utf8_in_key", Bytes("{\"Chance\xC0\xAF\": 0.5}"), Failure::kParse,
                        "ill-formed UTF-8 byte"},
        AdversarialCase{"utf8_encoded_surrogate", Bytes("{\"Note\": \"\xED\xA0\x80\", \"Chance\": 0.5}"),
                        Failure::kParse, "ill-formed UTF-8 byte"},
        AdversarialCase{"utf8_sequence_cut_short", Bytes("{\"Note\": \"\xE2\x82\"}"), Failure::kParse,
                        "ill-formed UTF-8 byte"},
        AdversarialCase{"escaped_lone_surrogate", Bytes(R"({"Note": "\ud800", "Chance": 0.5})"), Failure::kParse,
                        "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
        // An escaped zero is part of the key: "Chance\0" is another member than "Chance".
        AdversarialCase{"escaped_nul_in_key",
                        Bytes(R"({"Chance\u0000": 9, "Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})"),
                        Failure::kNone, "", {0.5f, 30, 150}, {{std::string("Chance\0", 7), 9}, {"Chance", 0.5}}},
        AdversarialCase{"raw_nul_in_key", Bytes(std::string("{\"Chance\0\": 0.5}", 16)), Failure::kParse,
                        "control character U+0000 (NUL) must be escaped to \\u0000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Quillomarvence
