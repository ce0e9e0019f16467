// Argument handling for level-preview, the plugin's own reader for levels.json, and the outputs.
#include "tools/level_preview/cli.h"

#include <exception>
#include <optional>
#include <ostream>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/config_reader.h"
#include "sim/console/console_input.h"
#include "tools/level_preview/distribution.h"
#include "tools/level_preview/plot.h"
#include "tools/level_preview/report.h"

namespace level_preview {
namespace {

constexpr std::string_view kUsage =
    "usage: level-preview levels.json [<v> ...] [--png FILE] [--svg FILE]\n"
    "  <v>  a level-weight entry of the creature: <upper> (weight 1, lower bound 1)\n"
    "       or <weight>:<lower>:<upper>; nan, inf and -inf are numbers too\n"
    "  --png FILE, --svg FILE  also draw the distributions before and after as a histogram\n";

// A usage mistake; its text is the error line.
struct UsageError {
  std::string text;
};

struct Options {
  std::string config;
  std::vector<std::string_view> tokens;
  std::optional<std::string> png;
  std::optional<std::string> svg;
  bool help = false;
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
    if (arg == "--png" || arg == "--svg") {
      std::optional<std::string>& target = arg == "--png" ? options.png : options.svg;
      if (i + 1 >= args.size()) throw UsageError{arg + " needs a FILE"};
      if (target) throw UsageError{arg + " given twice"};
      target = args[++i];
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
  Quillomarvence::LevelParameterSet params;
  Quillomarvence::ApplyLevelParametersTo(document, params);
  return params;
}

std::string EntriesText(const std::vector<FDinoBaseLevelWeightEntry>& entries) {
  if (entries.empty()) return "no entries";
  constexpr std::size_t kListedUpTo = 6;
  if (entries.size() > kListedUpTo) return fmt::format("{} entries", entries.size());
  std::string text = entries.size() == 1 ? "entry" : "entries";
  for (const auto& entry : entries) text += " " + FormatEntry(entry);
  return text;
}

PlotText MakePlotText(const Distribution& distribution, const Quillomarvence::LevelParameterSet& params,
                      const std::vector<FDinoBaseLevelWeightEntry>& entries) {
  PlotText text;
  text.title = "Creature base levels before and after the plugin";
  text.subtitle = fmt::format("{} · {} · raised {}% · mean level {} → {}", FormatParameters(params),
                              EntriesText(entries), FormatShare(distribution.raised, 2),
                              FormatMean(distribution.level_sum_before, 2),
                              FormatMean(distribution.level_sum_after, 2));
  text.marked_level = params.MinLevel;
  text.marked_label = fmt::format("MinLevel {}", params.MinLevel);
  return text;
}

}  // namespace

int RunLevelPreview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  std::vector<FDinoBaseLevelWeightEntry> entries;
  try {
    options = ParseArguments(args);
    if (options.help) {
      out << kUsage;
      return kExitOk;
    }
    entries = sim::ParseEntryTokens(options.tokens);
  } catch (const UsageError& error) {
    err << "level-preview: " << error.text << '\n' << kUsage;
    return kExitUsage;
  } catch (const sim::ConsoleError& error) {
    err << "level-preview: " << error.what() << '\n';
    return kExitUsage;
  }

  Quillomarvence::LevelParameterSet params;
  try {
    params = ReadParameters(options.config);
  } catch (const std::exception& error) {
    // The text is the one the plugin logs for the same file.
    err << "level-preview: " << options.config << ": " << error.what() << '\n';
    return kExitFailure;
  }

  try {
    const Distribution distribution = ComputeDistribution(entries, params);
    WriteReport(out, distribution, params, entries);
    out.flush();
    const PlotText text = MakePlotText(distribution, params, entries);
    if (options.png) WritePlotPng(*options.png, distribution, text);
    if (options.svg) WritePlotSvg(*options.svg, distribution, text);
  } catch (const std::exception& error) {
    err << "level-preview: " << error.what() << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace level_preview
