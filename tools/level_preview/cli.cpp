// Argument handling for level-preview, the plugin's own reader for levels.json, and the outputs.
#include "tools/level_preview/cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/pending_files.h"
#include "base/standard_output.h"
#include "base/system_text.h"
#include "core/config_reader.h"
#include "project_version.h"
#include "sim/tokens/tokens.h"
#include "tools/level_preview/check/check_command.h"
#include "tools/level_preview/file_kind.h"
#include "tools/level_preview/help_layout.h"
#include "tools/level_preview/picture/plot.h"
#include "tools/level_preview/preview/distribution.h"
#include "tools/level_preview/preview/report.h"
#include "tools/level_preview/standard_output.h"

namespace level_preview {
namespace {

// The usage text of this build: a build without cairo offers no --png.
std::string Usage() {
  const bool png = DrawsPng();
  std::vector<std::string_view> synopsis = {"level-preview", "levels.json", "[<v> ...]",
                                            "[--at-least N]", "[--summary]"};
  if (png) synopsis.push_back("[--png FILE]");
  synopsis.push_back("[--svg FILE]");
  // Continued under its first argument.
  std::string text =
      WrapWords(synopsis, "usage: ", std::string_view("usage: level-preview ").size());
  text +=
      "       level-preview check [--fix | --diff] [FILE]\n"
      "       level-preview --version\n";
  const HelpRow options[] = {
      {"<v>",
       "a level-weight entry of the creature: <upper> (weight 1, lower bound 1) or "
       "<weight>:<lower>:<upper>; nan, inf and -inf are numbers too"},
      {"--at-least N", "also print the share of creatures at level N or above, before and after"},
      {"--summary", "leave out the table of levels"},
      {png ? "--png FILE, --svg FILE" : "--svg FILE",
       png ? "also draw the distributions before and after as a histogram; FILE - is standard "
             "output (for a PNG, when it is no terminal), and the report then goes to standard "
             "error"
           : "also draw the distributions before and after as a histogram; FILE - is standard "
             "output, and the report then goes to standard error"},
      {"check [FILE]",
       "say what the plugin will make of FILE, line by line; --fix repairs the mistakes whose "
       "repair is certain, --diff shows what --fix would change (see level-preview check --help)"},
  };
  text += Table(options, 2, 16);
  text += Paragraph(
      fmt::format("Pictures: each is written as a new file beside the old one and renamed over "
                  "it, all of them or none. A read-only file, a folder where no new file can be "
                  "made, and the file standard output or standard error is sent to are refused "
                  "before anything is written; a device or pipe is written to as it is{}. {}",
                  png ? ", and a device may take both pictures" : "", base::KeptByReplacement()),
      2);
  const HelpRow statuses[] = {
      {"0", "done"},
      {"1", "the plugin cannot use levels.json"},
      {"2", "bad arguments or entry tokens"},
      {"3", "check found warnings"},
      {"4",
       "a picture or the repaired file was not written (or, as the error line says, was written "
       "but the folder could not be flushed or a kept name removed)"},
      {"5", "the output could not be written"},
      {"6", "level-preview itself failed (out of memory)"},
  };
  text += "  Exit status:\n" + Table(statuses, 4, 7);
  return text;
}

// A usage mistake; its text is the error line.
struct UsageError {
  std::string text;
};

// An output argument refused; its text is the error line.
struct BadOutput {
  std::string text;
};

struct Options {
  std::string config;
  std::vector<std::string_view> tokens;
  std::optional<std::string> png;
  std::optional<std::string> svg;
  ReportOptions report;
  bool help = false;
  bool version = false;
};

Options ParseArguments(const std::vector<std::string>& args) {
  Options options;
  std::optional<std::string> config;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return options;
    }
    if (arg == "--version") {
      options.version = true;
      return options;
    }
    if (arg == "--png" || arg == "--svg") {
      std::optional<std::string>& target = arg == "--png" ? options.png : options.svg;
      if (i + 1 >= args.size()) throw UsageError{arg + " needs a FILE"};
      if (target) throw UsageError{arg + " given twice"};
      target = args[++i];
      continue;
    }
    if (arg == "--at-least") {
      if (i + 1 >= args.size()) throw UsageError{arg + " needs a level N"};
      if (options.report.at_least) throw UsageError{arg + " given twice"};
      try {
        options.report.at_least = sim::ParseLevel(args[++i]);
      } catch (const sim::InputError& error) {
        throw UsageError{arg + ": " + error.what()};
      }
      continue;
    }
    if (arg == "--summary") {
      options.report.table = false;
      continue;
    }
    // Entry tokens may start with one minus sign ("-inf", "-3"), options with two.
    if (arg.starts_with("--")) throw UsageError{fmt::format("unknown option '{}'", arg)};
    if (!config) {
      config = arg;
    } else {
      options.tokens.push_back(arg);
    }
  }
  if (!config) throw UsageError{"missing levels.json"};
  options.config = *config;
  return options;
}

// A levels.json that the preview does not use; its text is the error line.
struct Unusable {
  std::string text;
};

// levels.json read and applied exactly as the plugin does at start-up and on a reload. Throws
// Unusable, naming the file, the system's reason or the plugin's text, and check.
Quillomarvence::LevelParameterSet ReadParameters(const std::string& path) {
  const std::string explained =
      fmt::format("; \"level-preview check {}\" explains a file the plugin refuses", path);
  if (const std::optional<std::string> kind = NotARegularFile(path)) {
    throw Unusable{
        fmt::format("{} is {}, not a regular file; nothing was read{}", path, *kind, explained)};
  }
  try {
    nlohmann::json document;
    Quillomarvence::ReadConfigFileAt(path, document);
    return Quillomarvence::ConvertLevelParameters(document);
  } catch (const Quillomarvence::ConfigOpenError& error) {
    const int reason = error.error_number();
    throw Unusable{fmt::format("cannot open {}{}{} (the plugin: \"{}\"){}", path,
                               reason != 0 ? ": " : "", reason != 0 ? std::strerror(reason) : "",
                               error.what(), explained)};
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    // The text is the one the plugin logs for the same file.
    throw Unusable{
        fmt::format("{}: the plugin cannot use it: {}{}", path, error.what(), explained)};
  }
}

std::string EntriesText(const std::vector<FDinoBaseLevelWeightEntry>& entries) {
  if (entries.empty()) return "no entries";
  constexpr std::size_t kListedUpTo = 6;
  if (entries.size() > kListedUpTo) return fmt::format("{} entries", entries.size());
  std::string text = entries.size() == 1 ? "entry" : "entries";
  for (const auto& entry : entries) text += " " + FormatEntry(entry);
  return text;
}

PlotContent MakePlotContent(const Distribution& distribution,
                            const Quillomarvence::LevelParameterSet& params,
                            const std::vector<FDinoBaseLevelWeightEntry>& entries) {
  PlotContent content;
  content.text.title = "Creature base levels before and after the plugin";
  content.text.subtitle = fmt::format(
      "{} · {} · raised {}% · mean level {} → {}", FormatParameters(params), EntriesText(entries),
      FormatShare(distribution.raised, 2), FormatMean(distribution.level_sum_before, 2),
      FormatMean(distribution.level_sum_after, 2));
  content.markers = {{params.MinLevel, fmt::format("MinLevel {}", params.MinLevel), false},
                     {params.MaxLevel, fmt::format("MaxLevel {}", params.MaxLevel), true}};
  content.align_bins_to = params.MinLevel;
  return content;
}

// A picture that was not drawn or not written; its text is the error line.
struct PictureFailure {
  std::string text;
};

// The FILE that stands for standard output.
constexpr std::string_view kStandardOutputName = "-";

bool IsStandardOutput(const std::optional<std::string>& file) {
  return file && *file == kStandardOutputName;
}

// Whether `name` is a character device (a terminal, the null device), which takes one picture
// after the other. A file or a disk named twice would keep only the last; a pipe's reader would
// see the first one end and leave, the second waiting for a reader.
bool IsCharacterDevice(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// The arguments that would destroy a file, refused before anything is read or written: a picture
// over the levels.json read or over the file standard output or error goes to, two pictures in
// one file, a PNG from a build that draws none; and a PNG for a terminal, where it is no picture.
void RefuseDestructiveOutputs(const Options& options) {
  if (options.png && !DrawsPng()) {
    throw BadOutput{
        "this build of level-preview draws no PNG (built without cairo); --svg FILE draws the "
        "same picture"};
  }
  if (IsStandardOutput(options.png) && IsStandardOutput(options.svg)) {
    throw BadOutput{"--png - and --svg - are both standard output; name a file for one of them"};
  }
  if (IsStandardOutput(options.png) && base::StandardOutputIsTerminal()) {
    throw BadOutput{
        "--png -: standard output is a terminal, which shows no PNG; send it to a file or a "
        "pipe (--png - > preview.png), or name the file (--png preview.png)"};
  }
  const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
      {"--png", &options.png}, {"--svg", &options.svg}};
  for (const auto& [option, file] : outputs) {
    if (!*file || IsStandardOutput(*file)) continue;
    if (base::SameFile(**file, options.config)) {
      throw BadOutput{fmt::format("{} {} is the levels.json read ({}); name another file", option,
                                  **file, options.config)};
    }
    // Renamed over, the file would lose what the program writes there before and after.
    if (const std::optional<std::string> stream = base::StandardStreamOf(**file)) {
      throw BadOutput{fmt::format("{} {} is the file {} is sent to; name another file", option,
                                  **file, *stream)};
    }
  }
  if (options.png && options.svg && !IsStandardOutput(options.png) &&
      !IsStandardOutput(options.svg) && base::SameFile(*options.png, *options.svg) &&
      !IsCharacterDevice(*options.png)) {
    throw BadOutput{fmt::format("--png {} and --svg {} are one file; name two files", *options.png,
                                *options.svg)};
  }
}

// "PNG" or "SVG" when the last part of `name` ends in that extension, in any letter case.
std::optional<std::string> FormatTheNameSays(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  for (const std::string_view format : {"PNG", "SVG"}) {
    if (std::equal(extension.begin(), extension.end(), format.begin(), format.end(),
                   [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
      return std::string(format);
  }
  return std::nullopt;
}

// The pictures asked for, drawn whole and their targets checked before any file is touched, then
// put in place all together: a failure leaves every target as it was. A picture for standard
// output is written there last, once the files are in place. A file whose name says the other
// format gets a warning on `err`.
void WritePictures(const Options& options, const Distribution& distribution,
                   const Quillomarvence::LevelParameterSet& params,
                   const std::vector<FDinoBaseLevelWeightEntry>& entries, std::ostream& out,
                   std::ostream& err) {
  if (!options.png && !options.svg) return;
  const PlotContent content = MakePlotContent(distribution, params, entries);
  std::string png;
  std::string svg;
  try {
    if (options.png) png = RenderPlotPng(distribution, content);
    if (options.svg) svg = RenderPlotSvg(distribution, content);
  } catch (const std::runtime_error& error) {
    throw PictureFailure{error.what()};  // the drawing library's reason
  }
  const struct {
    const char* option;
    const char* format;
    const char* article;
    const std::optional<std::string>& file;
    std::string& bytes;
  } pictures[] = {{"--png", "PNG", "a", options.png, png},
                  {"--svg", "SVG", "an", options.svg, svg}};
  try {
    base::PendingFiles files;
    for (const auto& picture : pictures) {
      if (picture.file && !IsStandardOutput(picture.file))
        files.Add(*picture.file, std::move(picture.bytes));
    }
    files.Commit();
  } catch (const base::FileNotWritten& error) {
    throw PictureFailure{error.what()};
  }
  for (const auto& picture : pictures) {
    if (!picture.file || IsStandardOutput(picture.file)) continue;
    const std::optional<std::string> says = FormatTheNameSays(*picture.file);
    if (says && *says != picture.format) {
      err << fmt::format("level-preview: {} {}: the name says {}, the file is {} {}\n",
                         picture.option, *picture.file, *says, picture.article, picture.format);
    }
  }
  for (const auto& picture : pictures) {
    if (IsStandardOutput(picture.file)) base::WriteExactly(out, picture.bytes);
  }
}

}  // namespace

int RunLevelPreview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (!args.empty() && args.front() == "check")
    return RunCheck({args.begin() + 1, args.end()}, out, err);
  Options options;
  std::vector<FDinoBaseLevelWeightEntry> entries;
  try {
    options = ParseArguments(args);
    if (options.help) {
      out << Usage();
      return kExitOk;
    }
    if (options.version) {
      out << "level-preview " << qm::kProjectVersion << '\n';
      return kExitOk;
    }
    entries = sim::ParseEntryTokens(options.tokens);
  } catch (const UsageError& error) {
    err << "level-preview: " << error.text << '\n' << Usage();
    return kExitUsage;
  } catch (const sim::InputError& error) {
    err << "level-preview: " << error.what() << '\n';
    return kExitUsage;
  }

  try {
    RefuseDestructiveOutputs(options);
  } catch (const BadOutput& error) {
    err << "level-preview: " << error.text << '\n';
    return kExitUsage;
  }

  Quillomarvence::LevelParameterSet params;
  try {
    params = ReadParameters(options.config);
  } catch (const Unusable& unusable) {
    err << "level-preview: " << unusable.text << '\n';
    return kExitUnusable;
  }

  const Distribution distribution = ComputeDistribution(entries, params);
  // The pictures first: when one cannot be written, nothing has been printed.
  try {
    WritePictures(options, distribution, params, entries, out, err);
  } catch (const PictureFailure& failure) {
    err << "level-preview: " << failure.text << '\n';
    return kExitNotWritten;
  }
  // Standard output that holds a picture holds nothing else: the report goes to standard error.
  if (IsStandardOutput(options.png) || IsStandardOutput(options.svg)) {
    WriteReport(err, distribution, params, entries, options.report);
    // Standard error is unbuffered: a write that failed has marked it already.
    return err ? kExitOk : kExitOutputFailed;
  }
  WriteReport(out, distribution, params, entries, options.report);
  return kExitOk;
}

int RunGuarded(const std::function<int()>& run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    base::WriteErrorLine("level-preview: out of memory\n");
  } catch (const std::exception& failure) {
    base::WriteErrorLine(std::string("level-preview: ") + failure.what() + "\n");
  }
  return kExitFailed;
}

}  // namespace level_preview
