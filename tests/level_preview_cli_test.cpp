// level-preview's command line in-process: arguments, the report of the file read, the pictures
// asked for, and the exit status and error line of each failure.
#include "tools/level_preview/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "sim/tokens/tokens.h"
#include "support/drawing_caches.h"
#include "tools/level_preview/picture/plot.h"
#include "tools/level_preview/preview/distribution.h"
#include "tools/level_preview/preview/report.h"

namespace level_preview {
namespace {

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PreviewRun {
  int status;
  std::string out;
  std::string err;
};

PreviewRun Preview(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunLevelPreview(args, out, err);
  return {status, out.str(), err.str()};
}

constexpr const char* kConfig = R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})";

TEST(level_preview_cli_test, prints_the_report_for_the_file_and_entries_given) {
  const std::string config = WriteTemp("report.json", kConfig);
  // Numbers with one minus sign are entries, not options.
  const PreviewRun run = Preview({config, "-inf", "-3", "1:-5:40"});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  const Quillomarvence::LevelParameterSet params{0.5f, 30, 150};
  const std::vector<FDinoBaseLevelWeightEntry> entries =
      sim::ParseEntryTokens({"-inf", "-3", "1:-5:40"});
  std::ostringstream report;
  WriteReport(report, ComputeDistribution(entries, params), params, entries);
  EXPECT_EQ(run.out, report.str());

  ReportOptions summary;
  summary.table = false;
  summary.at_least = 20;
  std::ostringstream short_report;
  WriteReport(short_report, ComputeDistribution(entries, params), params, entries, summary);
  const PreviewRun short_run =
      Preview({config, "-inf", "--summary", "-3", "--at-least", "20", "1:-5:40"});
  EXPECT_EQ(short_run.status, kExitOk) << short_run.err;
  EXPECT_EQ(short_run.out, short_report.str());

  const PreviewRun help = Preview({"--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_TRUE(help.out.starts_with("usage: level-preview levels.json")) << help.out;
}

TEST(level_preview_cli_test, bad_arguments_and_tokens_exit_2_with_one_error_line) {
  const std::string config = WriteTemp("args.json", kConfig);
  // Token errors read exactly as server-sim's console reports them.
  const auto token_error = [](const std::string& token) {
    try {
      sim::ParseEntryToken(token);
    } catch (const sim::InputError& error) {
      return std::string(error.what());
    }
    return std::string("(accepted)");
  };
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {{}, "level-preview: missing levels.json"},
      {{config, "--png"}, "level-preview: --png needs a FILE"},
      {{config, "--svg", "a.svg", "--svg", "b.svg"}, "level-preview: --svg given twice"},
      {{config, "--bogus"}, "level-preview: unknown option '--bogus'"},
      {{config, "abc"}, "level-preview: " + token_error("abc")},
      {{config, "30", "1:2"}, "level-preview: " + token_error("1:2")},
      {{config, "1e39"}, "level-preview: " + token_error("1e39")},
      {{config, "--at-least"}, "level-preview: --at-least needs a level N"},
      {{config, "--at-least", "2.5"},
       "level-preview: --at-least: level '2.5' is not a whole number"},
      {{config, "--at-least", "3000000000"},
       "level-preview: --at-least: level '3000000000' is out of range (-2147483648..2147483647)"},
      {{config, "--at-least", "1", "--at-least", "2"}, "level-preview: --at-least given twice"},
  };
  for (const auto& c : cases) {
    const PreviewRun run = Preview(c.args);
    EXPECT_EQ(run.status, kExitUsage) << c.first_line;
    EXPECT_EQ(run.out, "") << c.first_line;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
  }
}

// The texts themselves are the plugin's; the end-to-end test compares them with the plugin's.
// One line: the file as given, the system's reason or the plugin's text, and where to look next.
TEST(level_preview_cli_test, unusable_file_exits_1_with_one_line_naming_it) {
  const std::string missing = testing::TempDir() + "/no-such-dir/levels.json";
  const std::string array = WriteTemp("not-object.json", "[1, 2]");
  const std::string pipe = testing::TempDir() + "/cli-pipe.json";
  std::filesystem::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string config;
    std::string err;
  } cases[] = {
      {missing, "level-preview: cannot open " + missing +
                    ": No such file or directory (the plugin: \"Can't open levels.json\"); "
                    "\"level-preview check " +
                    missing + "\" explains a file the plugin refuses\n"},
      {array, "level-preview: " + array +
                  ": the plugin cannot use it: [json.exception.type_error.305] cannot use "
                  "operator[] with array; \"level-preview check " +
                  array + "\" explains a file the plugin refuses\n"},
      // Not opened, so the run does not wait for a writer.
      {pipe, "level-preview: " + pipe +
                 " is a named pipe (FIFO), not a regular file; nothing was read; \"level-preview "
                 "check " +
                 pipe + "\" explains a file the plugin refuses\n"},
      {"/dev/null",
       "level-preview: /dev/null is a device, not a regular file; nothing was read; "
       "\"level-preview check /dev/null\" explains a file the plugin refuses\n"},
  };
  for (const auto& c : cases) {
    const PreviewRun run = Preview({c.config, "30"});
    EXPECT_EQ(run.status, kExitUnusable) << c.config;
    EXPECT_EQ(run.out, "") << c.config;
    EXPECT_EQ(run.err, c.err);
  }
  std::filesystem::remove(pipe);
}

TEST(level_preview_cli_test, pictures_are_written_where_asked) {
  const std::string config = WriteTemp("plot.json", kConfig);
  const std::string png = testing::TempDir() + "/cli-preview.png";
  const std::string svg = testing::TempDir() + "/cli-preview.svg";
  std::filesystem::remove(png);
  std::filesystem::remove(svg);
  const PreviewRun run = Preview({config, "3:1:10", "1:20:40", "--png", png, "--svg", svg});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  EXPECT_TRUE(ReadFile(png).starts_with("\x89PNG\r\n"));
  EXPECT_NE(ReadFile(svg).find("</svg>"), std::string::npos);
}

// MinLevel's dashed line lies on the left edge of its level's cell, its label to the right;
// MaxLevel's on the right edge of its cell, its label to the left. A level is 5.16 wide here (1
// is at x 111.5, 50 at 364.5): the lines lie 625 apart, the 121 cells from 30 to 150.
TEST(level_preview_cli_test, the_picture_marks_min_level_and_max_level_on_their_edges) {
  const std::string config = WriteTemp("markers.json", kConfig);
  const std::string svg = testing::TempDir() + "/cli-markers.svg";
  std::filesystem::remove(svg);
  const PreviewRun run = Preview({config, "200", "--summary", "--svg", svg});
  ASSERT_EQ(run.status, kExitOk) << run.err;
  const std::string picture = ReadFile(svg);
  for (const char* element : {
           "<line x1=\"258.50\" y1=\"114.00\" x2=\"258.50\" y2=\"620.00\" stroke=\"#666666\" "
           "stroke-dasharray=\"5 4\"/>\n<text x=\"264.50\" y=\"116.00\" font-size=\"12.00\" "
           "text-anchor=\"start\" fill=\"#666666\">MinLevel 30</text>\n",
           "<line x1=\"883.50\" y1=\"114.00\" x2=\"883.50\" y2=\"620.00\" stroke=\"#666666\" "
           "stroke-dasharray=\"5 4\"/>\n<text x=\"877.50\" y=\"116.00\" font-size=\"12.00\" "
           "text-anchor=\"end\" fill=\"#666666\">MaxLevel 150</text>\n",
       }) {
    EXPECT_NE(picture.find(element), std::string::npos) << element;
  }
}

// FILE - is standard output: it gets the picture's bytes, the same as a file named for it, and
// nothing else; the report goes to standard error. One picture at most goes there.
TEST(level_preview_cli_test, a_picture_for_standard_output_takes_it_alone) {
  const std::string config = WriteTemp("stdout.json", kConfig);
  const std::string svg = testing::TempDir() + "/cli-stdout.svg";
  const std::string png = testing::TempDir() + "/cli-stdout.png";
  const PreviewRun named = Preview({config, "40", "--summary", "--svg", svg, "--png", png});
  ASSERT_EQ(named.status, kExitOk) << named.err;
  const std::string report = named.out;
  ASSERT_TRUE(report.starts_with("parameters: Chance 0.5, MinLevel 30, MaxLevel 150\n")) << report;

  const PreviewRun svg_run = Preview({config, "40", "--summary", "--svg", "-", "--png", png});
  EXPECT_EQ(svg_run.status, kExitOk) << svg_run.err;
  EXPECT_EQ(svg_run.out, ReadFile(svg));
  EXPECT_TRUE(svg_run.out.starts_with("<?xml") && svg_run.out.ends_with("</svg>\n"));
  EXPECT_EQ(svg_run.err, report);
  EXPECT_FALSE(std::filesystem::exists("-"));

  // A pipe or a file here; a terminal would be refused.
  if (!::isatty(STDOUT_FILENO)) {
    const PreviewRun png_run = Preview({config, "40", "--summary", "--png", "-"});
    EXPECT_EQ(png_run.status, kExitOk) << png_run.err;
    EXPECT_EQ(png_run.out, ReadFile(png));
    EXPECT_TRUE(png_run.out.starts_with("\x89PNG\r\n"));
    EXPECT_EQ(png_run.err, report);
  }

  const PreviewRun both = Preview({config, "40", "--png", "-", "--svg", "-"});
  EXPECT_EQ(both.status, kExitUsage);
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err,
            "level-preview: --png - and --svg - are both standard output; name a file for one of "
            "them\n");

  // The report on standard error is checked as standard output is.
  std::ostringstream out;
  std::ostream failing_err(nullptr);
  EXPECT_EQ(RunLevelPreview({config, "40", "--svg", "-"}, out, failing_err), kExitOutputFailed);
  EXPECT_TRUE(out.str().ends_with("</svg>\n"));
}

// A name whose extension says the other format gets the picture asked for and a warning; the
// extension is read in any letter case, and only at the end of the name's last part.
TEST(level_preview_cli_test, a_name_that_says_the_other_format_gets_a_warning) {
  const std::string config = WriteTemp("names.json", kConfig);
  const std::string dir = testing::TempDir() + "/cli-names";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/pictures.svg");
  const struct {
    std::string option;
    std::string name;
    std::string warning;  // after "level-preview: --png NAME" or "--svg NAME"
  } cases[] = {
      {"--png", "pic.svg", ": the name says SVG, the file is a PNG"},
      {"--png", "pic.SVG", ": the name says SVG, the file is a PNG"},
      {"--png", "pic.png.Svg", ": the name says SVG, the file is a PNG"},
      {"--svg", "pic.png", ": the name says PNG, the file is an SVG"},
      {"--svg", "pic.pNg", ": the name says PNG, the file is an SVG"},
      {"--png", "pic.png", ""},
      {"--svg", "pic.svg", ""},
      {"--png", "pic.svgz", ""},
      {"--png", "pic", ""},
      {"--png", "pictures.svg/pic", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option + " " + c.name);
    const std::string path = dir + "/" + c.name;
    const PreviewRun run = Preview({config, "40", "--summary", c.option, path});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.err, c.warning.empty()
                           ? ""
                           : "level-preview: " + c.option + " " + path + c.warning + "\n");
    EXPECT_TRUE(ReadFile(path).starts_with(c.option == "--png" ? "\x89PNG" : "<?xml"));
    EXPECT_TRUE(run.out.starts_with("parameters: Chance 0.5")) << run.out;
  }
  // A run that writes no picture warns of none.
  const PreviewRun refused =
      Preview({config, "40", "--png", dir + "/x.svg", "--svg", dir + "/x.svg"});
  EXPECT_EQ(refused.status, kExitUsage);
  EXPECT_EQ(refused.err.find("the name says"), std::string::npos) << refused.err;
  std::filesystem::remove_all(dir);
}

// Pictures are put in place only when all are whole, and before the report, so a run with one
// that cannot be written prints nothing and leaves no file of its own behind.
TEST(level_preview_cli_test, unwritable_picture_exits_1_before_printing_anything) {
  const std::string config = WriteTemp("plot2.json", kConfig);
  const std::string bad = testing::TempDir() + "/no-such-dir/preview";
  const std::string good = testing::TempDir() + "/cli-left-behind";
  const struct {
    std::vector<std::string> args;
    std::string unwritable;
  } cases[] = {
      {{config, "30", "--png", bad + ".png", "--svg", good + ".svg"}, bad + ".png"},
      {{config, "30", "--svg", bad + ".svg", "--png", good + ".png"}, bad + ".svg"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(good + ".png");
    std::filesystem::remove(good + ".svg");
    const PreviewRun run = Preview(c.args);
    EXPECT_EQ(run.status, kExitNotWritten);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "level-preview: cannot write " + c.unwritable + ": No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(good + ".png"));
    EXPECT_FALSE(std::filesystem::exists(good + ".svg"));
  }
}

// Exit status 4 is for pictures alone: any other failure of the preview passes on as it is.
TEST(level_preview_cli_test, a_failure_other_than_a_picture_is_not_reported_as_one) {
  struct FailingBuffer : std::streambuf {
    int_type overflow(int_type) override { throw std::bad_alloc(); }
    std::streamsize xsputn(const char*, std::streamsize) override { throw std::bad_alloc(); }
  } buffer;
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  std::ostringstream err;
  const std::string config = WriteTemp("fails.json", kConfig);
  EXPECT_THROW(RunLevelPreview({config, "30"}, out, err), std::bad_alloc);
  EXPECT_EQ(err.str(), "");
}

// What leaves a run other than through its status (out of memory, a fault) is said and gets
// status 6.
TEST(level_preview_cli_test, an_exception_leaving_the_run_gets_status_6) {
  const struct {
    std::function<int()> run;
    int status;
    std::string error;
  } cases[] = {
      {[] { return 3; }, 3, ""},
      {[]() -> int { throw std::bad_alloc(); }, 6, "level-preview: out of memory\n"},
      {[]() -> int { throw std::logic_error("a fault"); }, 6, "level-preview: a fault\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    testing::internal::CaptureStderr();
    const int status = RunGuarded(c.run);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
}  // namespace level_preview
