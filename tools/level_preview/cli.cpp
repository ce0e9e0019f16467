// Argument handling for level-preview, the plugin's own reader for levels.json, and the outputs.
#include "tools/level_preview/cli.h"

#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/config_reader.h"
#include "project_version.h"
#include "sim/text/system_text.h"
#include "sim/tokens/tokens.h"
#include "tools/level_preview/check.h"
#include "tools/level_preview/distribution.h"
#include "tools/level_preview/plot.h"
#include "tools/level_preview/replace_file.h"
#include "tools/level_preview/report.h"

namespace level_preview {
namespace {

// The usage text of this build: a build without cairo offers no --png.
std::string Usage() {
  const bool png = DrawsPng();
  return fmt::format(
      "usage: level-preview levels.json [<v> ...] [--at-least N] [--summary] {}[--svg FILE]\n"
      "       level-preview check [FILE]\n"
      "       level-preview --version\n"
      "  <v>  a level-weight entry of the creature: <upper> (weight 1, lower bound 1)\n"
      "       or <weight>:<lower>:<upper>; nan, inf and -inf are numbers too\n"
      "  --at-least N  also print the share of creatures at level N or above, before and after\n"
      "  --summary     leave out the table of levels\n"
      "  {}  also draw the distributions before and after as a histogram\n"
      "  check [FILE]  say what the plugin will make of FILE, line by line (see level-preview "
      "check "
      "--help)\n"
      "  Pictures: each is written as a new file beside the old one and renamed over it, all of\n"
      "  them or none. A read-only file, a folder where no new file can be made, and the file\n"
      "  standard output or standard error is sent to are refused before anything is written; a\n"
      "  device or pipe is written to as it is.\n"
      "{}"
      "  Exit status: 0 done, 1 the plugin cannot use levels.json, 2 bad arguments or entry "
      "tokens,\n"
      "  3 check found warnings, 4 a picture was not written, 5 the output could not be written,\n"
      "  6 level-preview itself failed (out of memory).\n",
      png ? "[--png FILE] " : "", png ? "--png FILE, --svg FILE" : "--svg FILE   ",
      KeptByReplacement());
}

constexpr std::string_view kCheckUsage =
    "usage: level-preview check [FILE]\n"
    "  Reads FILE with the plugin's own reader and conversions and prints one line per problem\n"
    "  (FILE:LINE:COLUMN, columns in bytes), then the values the plugin will use.\n"
    "  FILE defaults to ArkApi/Plugins/Quillomarvence/levels.json, the file of a server run here.\n"
    "  Exit status: 0 nothing to report, 1 errors (the plugin cannot use the file), 2 bad\n"
    "  arguments, 3 warnings (the plugin uses the file, not quite as written), 5 the report could\n"
    "  not be written.\n";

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

// levels.json read and applied exactly as the plugin does at start-up and on a reload.
Quillomarvence::LevelParameterSet ReadParameters(const std::string& path) {
  nlohmann::json document;
  Quillomarvence::ReadConfigFileAt(path, document);
  return Quillomarvence::ConvertLevelParameters(document);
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

// The arguments that would destroy a file, refused before anything is read or written: a picture
// over the levels.json read or over the file standard output or error goes to, two pictures in
// one file, a PNG from a build that draws none.
void RefuseDestructiveOutputs(const Options& options) {
  if (options.png && !DrawsPng()) {
    throw BadOutput{
        "this build of level-preview draws no PNG (built without cairo); --svg FILE draws the "
        "same picture"};
  }
  const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
      {"--png", &options.png}, {"--svg", &options.svg}};
  for (const auto& [option, file] : outputs) {
    if (!*file) continue;
    if (SameFile(**file, options.config)) {
      throw BadOutput{fmt::format("{} {} is the levels.json read ({}); name another file", option,
                                  **file, options.config)};
    }
    // Renamed over, the file would lose what the program writes there before and after.
    if (const std::optional<std::string> stream = StandardStreamOf(**file)) {
      throw BadOutput{fmt::format("{} {} is the file {} is sent to; name another file", option,
                                  **file, *stream)};
    }
  }
  if (options.png && options.svg && SameFile(*options.png, *options.svg)) {
    throw BadOutput{fmt::format("--png {} and --svg {} are one file; name two files", *options.png,
                                *options.svg)};
  }
}

// The pictures asked for, drawn whole and their targets checked before any file is touched, then
// put in place all together: a failure leaves every target as it was.
void WritePictures(const Options& options, const Distribution& distribution,
                   const Quillomarvence::LevelParameterSet& params,
                   const std::vector<FDinoBaseLevelWeightEntry>& entries) {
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
  try {
    PendingFiles files;
    if (options.png) files.Add(*options.png, std::move(png));
    if (options.svg) files.Add(*options.svg, std::move(svg));
    files.Commit();
  } catch (const FileNotWritten& error) {
    throw PictureFailure{error.what()};
  }
}

// `level-preview check [FILE]`, `args` without "check".
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<std::string> file;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out << kCheckUsage;
      return kExitOk;
    }
    if (arg.size() > 1 && arg.starts_with('-')) {
      err << fmt::format("level-preview check: unknown option '{}'\n", arg) << kCheckUsage;
      return kExitUsage;
    }
    if (file) {
      err << "level-preview check: one FILE at a time\n" << kCheckUsage;
      return kExitUsage;
    }
    file = arg;
  }
  const std::string path = file.value_or(std::string(Quillomarvence::kConfigFileInServerDir));
  const CheckResult result = CheckLevelsFile(path);
  WriteCheckReport(out, path, result);
  out.flush();
  return CheckExitStatus(result);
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
  } catch (const std::exception& error) {
    // The text is the one the plugin logs for the same file.
    err << "level-preview: " << options.config << ": " << error.what() << '\n';
    return kExitUnusable;
  }

  const Distribution distribution = ComputeDistribution(entries, params);
  // The pictures first: when one cannot be written, nothing has been printed.
  try {
    WritePictures(options, distribution, params, entries);
  } catch (const PictureFailure& failure) {
    err << "level-preview: " << failure.text << '\n';
    return kExitNotWritten;
  }
  WriteReport(out, distribution, params, entries, options.report);
  return kExitOk;
}

int RunGuarded(const std::function<int()>& run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    sim::WriteErrorLine("level-preview: out of memory\n");
  } catch (const std::exception& failure) {
    sim::WriteErrorLine(std::string("level-preview: ") + failure.what() + "\n");
  }
  return kExitFailed;
}

}  // namespace level_preview
