// levels.json as the Windows C runtime reads a text stream: CR LF reads as LF, a Ctrl-Z byte
// ends the input, and the file lies below a drive-letter current directory.
#include "core/config_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/level_parameters.h"
#include "support/server_process.h"
#include "support/test_host.h"

// This build is LLP64: the conversions' own tests (config_reader_test) run here with a 32-bit
// long, so none of them may rely on long holding 64 bits.
static_assert(sizeof(long) == 4);

namespace Quillomarvence {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr LevelParameterSet kBefore{7.0f, 7, 7};

// What reading one input ended in: the values applied, or the exception's text.
struct Outcome {
  LevelParameterSet values;
  std::string error;
};

bool operator==(const Outcome& a, const Outcome& b) {
  return a.values.Chance == b.values.Chance && a.values.MinLevel == b.values.MinLevel &&
         a.values.MaxLevel == b.values.MaxLevel && a.error == b.error;
}

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{" << o.values.Chance << ", " << o.values.MinLevel << ", " << o.values.MaxLevel << ", '"
      << o.error << "'}";
}

template <typename Read>
Outcome OutcomeOf(Read read) {
  LevelParameters.Store(kBefore);
  Outcome outcome;
  try {
    read();
    ApplyLevelParameters();
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  outcome.values = LevelParameters.Load();
  return outcome;
}

// The outcome of the bytes as the parser gets them, with no file and no text stream between.
Outcome FromBytes(const std::string& bytes) {
  return OutcomeOf([&] {
    std::istringstream in(bytes);
    ParseConfig(in, ConfigDocument);
  });
}

class config_text_stream_test : public testing::Test {
 protected:
  void SetUp() override {
    root_ = qm_test::MakeTempDir("qm-text-stream-");
    fs::create_directories(root_ / "ArkApi/Plugins/Quillomarvence");
    host_.SetCurrentDir(root_.string());
  }
  void TearDown() override {
    ConfigDocument = nullptr;
    LevelParameters.Store(LevelParameterSet{});
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(root_, ignored);
  }
  // The outcome of levels.json holding exactly `bytes`, read through ReadConfigFile.
  Outcome FromFile(const std::string& bytes) const {
    qm_test::WriteFile(root_ / "ArkApi/Plugins/Quillomarvence/levels.json", bytes);
    return OutcomeOf([] { ReadConfigFile(); });
  }

  qm_test::TestHost host_;
  fs::path root_;
};

TEST_F(config_text_stream_test, file_reads_as_its_text_stream_bytes) {
  const struct {
    const char* name;
    std::string file;  // the bytes on disk
    std::string read;  // what the reader must see of them
  } cases[] = {
      {"crlf_lines", "{\r\n\"Chance\": 0.5,\r\n\"MinLevel\": 30,\r\n\"MaxLevel\": 150\r\n}\r\n",
       "{\n\"Chance\": 0.5,\n\"MinLevel\": 30,\n\"MaxLevel\": 150\n}\n"},
      // Positions in a syntax error count a CR LF as one character.
      {"crlf_before_a_syntax_error", "{\r\n\"Chance\": 0.5,\r\n\"MinLevel\": x}",
       "{\n\"Chance\": 0.5,\n\"MinLevel\": x}"},
      {"lone_cr_is_kept", "{\"Chance\":\r0.5,\r\r\n\"MinLevel\": y}",
       "{\"Chance\":\r0.5,\r\n\"MinLevel\": y}"},
      {"ctrl_z_after_the_document", "{\"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150}\x1a{",
       "{\"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150}"},
      {"ctrl_z_inside_the_document", "{\"Chance\": 0.5,\x1a \"MinLevel\": 30, \"MaxLevel\": 150}",
       "{\"Chance\": 0.5,"},
      {"ctrl_z_inside_a_string", "{\"Chance\": \"a\x1a\", \"MinLevel\": 30}", "{\"Chance\": \"a"},
      {"ctrl_z_first", std::string("\x1a{\"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150}"),
       ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromFile(c.file), FromBytes(c.read)) << c.name;
  }
}

TEST_F(config_text_stream_test, translated_files_give_the_documented_results) {
  const Outcome crlf =
      FromFile("{\r\n\"Chance\": 0.5,\r\n\"MinLevel\": 30,\r\n\"MaxLevel\": 150\r\n}\r\n");
  EXPECT_EQ(crlf, (Outcome{{0.5f, 30, 150}, ""}));
  // A file that starts with Ctrl-Z is empty to the reader.
  const Outcome ctrl_z = FromFile("\x1a{\"Chance\": 0.5, \"MinLevel\": 30, \"MaxLevel\": 150}");
  EXPECT_EQ(ctrl_z, (Outcome{kBefore,
                             "[json.exception.parse_error.101] parse error at 1: syntax error - "
                             "unexpected end of input; expected '[', '{', or a literal"}));
}

TEST_F(config_text_stream_test,
       current_directory_is_a_drive_path_and_the_suffix_is_appended_unchanged) {
  host_.ResetCurrentDir();  // the host now reports the process's own current directory
  fs::current_path(root_);
  const std::string directory = fs::current_path().string();
  EXPECT_TRUE(std::regex_search(directory, std::regex(R"(^[A-Za-z]:\\)"))) << directory;
  EXPECT_EQ(ConfigFilePath(), directory + "/ArkApi/Plugins/Quillomarvence/levels.json");
  // The mixed separators name the file all the same.
  EXPECT_EQ(FromFile(R"({"Chance": 0.25, "MinLevel": 2, "MaxLevel": 3})"),
            (Outcome{{0.25f, 2, 3}, ""}));
}

}  // namespace
}  // namespace Quillomarvence
