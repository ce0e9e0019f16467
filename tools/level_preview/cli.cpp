// level-preview's command line: the arguments parsed, the helps, and each command handed to the
// folder of its job (preview/ or check/).
#include "tools/level_preview/cli.h"

#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/pending_files.h"
#include "base/system_text.h"
#include "project_version.h"
#include "sim/tokens/tokens.h"
#include "tools/level_preview/check/check_command.h"
#include "tools/level_preview/help_layout.h"
#include "tools/level_preview/picture/plot.h"
#include "tools/level_preview/preview/preview_command.h"
#include "tools/level_preview/preview/report.h"

namespace level_preview {
namespace {

// The usage text of this build: a build without cairo offers no --png.
std::string Usage() {
  // Decides three places in the help: the synopsis, the row for the pictures and the Pictures
  // paragraph. Only the help depends on it; ParseArguments takes --png in every build.
  const bool png = DrawsPng();
  // An option and its value share one element, as in "[--at-least N]", so WrapWords is handed them
  // as a single word.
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
  // The numbers are written out as text and nothing ties them to the kExit constants, so a status
  // that changes there has to be changed here too.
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
  // Holds neither the program's name nor a line end; the handler in RunLevelPreview adds both.
  std::string text;
};

struct Options {
  std::string config;
  // Views into the strings of `args`, which must outlive them; they are last needed when
  // ParseEntryTokens has run.
  std::vector<std::string_view> tokens;
  std::optional<std::string> png;
  std::optional<std::string> svg;
  ReportOptions report;
  // With `help` or `version` set, parsing stopped early: `config` is empty and the other fields
  // hold only what came before.
  bool help = false;
  bool version = false;
};

// One pass from left to right. `levels.json 30 --summary -inf` gives the config "levels.json", the
// tokens "30" and "-inf", and no table. Mistakes are thrown as UsageError, the first one found
// ending the parse.
Options ParseArguments(const std::vector<std::string>& args) {
  Options options;
  std::optional<std::string> config;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Returns at once, so levels.json may be missing and later arguments go unread; a mistake
    // before it is still reported, as in `--bogus --help`.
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
      // Checked before `++i` reads the next argument. That argument is taken whatever it looks
      // like, so `--svg --summary` names a file "--summary".
      if (i + 1 >= args.size()) throw UsageError{arg + " needs a FILE"};
      if (target) throw UsageError{arg + " given twice"};
      target = args[++i];
      continue;
    }
    if (arg == "--at-least") {
      if (i + 1 >= args.size()) throw UsageError{arg + " needs a level N"};
      if (options.report.at_least) throw UsageError{arg + " given twice"};
      // Turned into a UsageError here so that the message names the option and the usage text
      // follows it.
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
    // The first argument that is no option is the file, wherever it stands among the options;
    // later ones are entry tokens.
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

}  // namespace

int RunLevelPreview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Only the first argument selects the command. RunCheck gets the rest, so a --help after "check"
  // is left to it.
  if (!args.empty() && args.front() == "check")
    return RunCheck({args.begin() + 1, args.end()}, out, err);
  Options options;
  std::vector<FDinoBaseLevelWeightEntry> entries;
  // Covers only the arguments and tokens; RunPreview is called after it, so an exception from
  // there is not reported as a usage mistake.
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
    // Done before RunPreview, so a bad token ends the run before a picture is written.
    entries = sim::ParseEntryTokens(options.tokens);
  } catch (const UsageError& error) {
    err << "level-preview: " << error.text << '\n' << Usage();
    return kExitUsage;
  } catch (const sim::InputError& error) {
    // A bad entry token gets its error line alone, without the usage text.
    err << "level-preview: " << error.what() << '\n';
    return kExitUsage;
  }
  return RunPreview({.config = options.config,
                     .entries = std::move(entries),
                     .pictures = {.png = options.png, .svg = options.svg},
                     .report = options.report},
                    out, err);
}

int RunGuarded(const std::function<int()>& run) {
  // bad_alloc is itself a std::exception, so its handler has to come first. A UsageError is not
  // one and would pass both handlers, which is why RunLevelPreview catches it.
  try {
    return run();
  } catch (const std::bad_alloc&) {
    base::WriteErrorLine("level-preview: out of memory\n");
  } catch (const std::exception& failure) {
    base::WriteErrorLine(std::string("level-preview: ") + failure.what() + "\n");
  }
  // Reached only from the two handlers, after the error line.
  return kExitFailed;
}

}  // namespace level_preview
