// The check command's flow: the file named read whole, checked, repaired or diffed, and the
// report and exit status of what was found and done.
#include "tools/level_preview/check/check_command.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string_view>

#include <fmt/format.h>

#include "base/file_kind.h"
#include "base/pending_files.h"
#include "base/system_text.h"
#include "core/config_reader.h"
#include "tools/level_preview/check/check.h"
#include "tools/level_preview/check/fix.h"
#include "tools/level_preview/check/unified_diff.h"
#include "tools/level_preview/exit_status.h"
#include "tools/level_preview/help_layout.h"

namespace level_preview {
namespace {

// `name` as one word of the system's shell, quoted only where it needs it, so that a command line
// naming it can be pasted as printed.
std::string PasteableName(const std::string& name) {
  // cmd needs its quotes only around blanks and the characters it gives a meaning.
  constexpr std::string_view kPlainForCmd =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@+=:,./\\-";
  std::string quoted = base::QuotedForShell(name);
  if (quoted.front() == '"' && name.find_first_not_of(kPlainForCmd) == std::string::npos) {
    return name;
  }
  return quoted;
}

// The usage text of `level-preview check`.
std::string CheckUsage() {
  std::string text = "usage: level-preview check [--fix | --diff] [FILE]\n";
  text += Paragraph(
      "Reads FILE with the plugin's own reader and conversions and prints one line per problem "
      "(FILE:LINE:COLUMN, columns in bytes; for a file saved as UTF-16 or UTF-32, bytes of its "
      "text in UTF-8), then the values the plugin will use.",
      2);
  text += Paragraph(
      "FILE defaults to ArkApi/Plugins/Quillomarvence/levels.json, the file of a server run here.",
      2);
  const HelpRow options[] = {
      {"--fix",
       "repairs each mistake whose repair has one meaning: a file saved as UTF-16 or UTF-32, a "
       "key the plugin reads written in another letter case or one edit away, a number in "
       "quotes, a comma before } or ], a // or /* */ comment, typographic quotes, a decimal comma "
       "in Chance, a number without its 0 before the point. The result is read again with the "
       "plugin's reader and written only when the plugin will use it with the values meant: a "
       "new file renamed over FILE, the old one kept beside it as FILE.bak (or FILE.bak.2, ...; "
       "for a symbolic link, beside the file the link points to), the name the output gives. "
       "One line per repair (places in the file as it was), then the report on the new file. A "
       "read-only FILE, or the one the output goes to, is refused. A FILE with other names "
       "(hard links) is kept as a copy: they keep the old text."},
      {"--diff",
       "prints the repairs --fix would make and the unified diff, and writes nothing. It ends "
       "with check's status for FILE as it is, so that a script can gate on it:"},
  };
  text += Table(options, 2, 10);
  text += "            level-preview check --diff levels.json || exit 1\n";
  const HelpRow statuses[] = {
      {"0", "nothing (left) to report"},
      {"1",
       "errors (the plugin cannot use the file; with --fix nothing was written, with --diff the "
       "file as it is, repairable or not)"},
      {"2", "bad arguments"},
      {"3", "warnings (the plugin uses the file, not quite as written)"},
      {"4",
       "--fix could not write FILE (it is as it was; or, as the error line says, it was written "
       "but its folder could not be flushed or a kept name removed)"},
      {"5", "the report could not be written"},
  };
  text += "  Exit status:\n" + Table(statuses, 4, 7);
  return text;
}

// The whole of the file at `path` as it lies on disk, read as the plugin opens it; nullopt when
// it is no regular file, does not open or read, or is larger than the plugin reads: check says
// why.
std::optional<std::string> ReadWhole(const std::string& path) {
  if (base::NotARegularFile(path)) return std::nullopt;
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  std::string bytes;
  char block[4096];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > Quillomarvence::kMaxConfigBytes) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

void WriteFixNotes(std::ostream& out, const std::string& path, std::string_view kind,
                   const std::vector<FixNote>& notes) {
  for (const FixNote& note : notes) {
    if (note.at) {
      out << fmt::format("{}:{}:{}: {}: {}\n", path, note.at->line, note.at->column, kind,
                         note.text);
    } else {
      out << fmt::format("{}: {}: {}\n", path, kind, note.text);
    }
  }
}

// A file's name as check's lines show it: its narrow text with the system's own separators (on
// Windows '\\' throughout, as the name of the old file kept is shown).
std::string ShownPath(const std::string& path) {
  std::optional<std::filesystem::path> named = base::PathFromNarrow(path);
  if (!named) return path;
  return base::NarrowFromPath(named->make_preferred()).value_or(path);
}

// `level-preview check --fix [FILE]`, or with `diff_only` --diff; `shown` is FILE as the lines
// name it. --diff ends with check's status of the file as it is, so that a script can gate on it.
int RunFix(const std::string& path, const std::string& shown, bool diff_only, std::ostream& out,
           std::ostream& err) {
  const std::optional<std::string> bytes = ReadWhole(path);
  if (!bytes) {
    const CheckResult result = CheckLevelsFile(path);
    WriteCheckReport(out, shown, result);
    return CheckExitStatus(result);
  }
  const FixOutcome fix = RepairLevelsText(*bytes);
  if (fix.repairs.empty()) {
    const CheckResult result = CheckLevelsFile(path);
    WriteCheckProblems(out, shown, result.problems);
    WriteFixNotes(out, shown, "not repaired", fix.not_repaired);
    if (result.values) out << shown << ": nothing to repair\n";
    WriteCheckVerdict(out, shown, result);
    return CheckExitStatus(result);
  }
  if (!fix.usable) {
    WriteFixNotes(out, shown, "repairable", fix.repairs);
    WriteCheckProblems(out, shown, fix.check.problems);
    WriteFixNotes(out, shown, "not repaired", fix.not_repaired);
    out << fmt::format("{}: nothing was written: {}\n", shown, fix.refusal);
    return diff_only ? CheckExitStatus(CheckLevelsFile(path)) : kExitUnusable;
  }
  if (diff_only) {
    WriteFixNotes(out, shown, "repairable", fix.repairs);
    out << UnifiedDiff(shown, shown, fix.shown, fix.repaired);
    return CheckExitStatus(CheckLevelsFile(path));
  }
  std::string kept;
  bool other_names = false;
  try {
    // A file changed since it was read is not replaced by the repair of what it was.
    if (ReadWhole(path) != bytes) {
      throw base::FileNotWritten(
          fmt::format("{} changed while it was being repaired; nothing was written", path));
    }
    base::PendingFiles files;
    files.Add(path, fix.repaired, {.keep_old = true, .written = "the repaired file"});
    files.Commit();
    kept = files.KeptAs(0);
    other_names = files.OtherNamesKeepOld(0);
  } catch (const base::FileNotWritten& error) {
    err << "level-preview: " << error.what() << '\n';
    return kExitNotWritten;
  }
  WriteFixNotes(out, shown, "repaired", fix.repairs);
  out << fmt::format(
      "{}: written; the old file is kept as {}{}\n", shown, kept,
      other_names ? " (a copy); the file's other names (hard links) keep the old text" : "");
  const CheckResult result = CheckLevelsFile(path);
  WriteCheckReport(out, shown, result);
  if (result.values) {
    out << fmt::format(
        "{}: Quillomarvence.Reload takes these values now (where the plugin did not start: "
        "plugins.load Quillomarvence)\n",
        shown);
  }
  return CheckExitStatus(result);
}

}  // namespace

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<std::string> file;
  bool fix = false;
  bool diff = false;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out << CheckUsage();
      return kExitOk;
    }
    if (arg == "--fix" || arg == "--diff") {
      (arg == "--fix" ? fix : diff) = true;
      if (fix && diff) {
        err << "level-preview check: --fix or --diff, not both\n" << CheckUsage();
        return kExitUsage;
      }
      continue;
    }
    if (arg.size() > 1 && arg.starts_with('-')) {
      err << fmt::format("level-preview check: unknown option '{}'\n", arg) << CheckUsage();
      return kExitUsage;
    }
    if (file) {
      err << "level-preview check: one FILE at a time\n" << CheckUsage();
      return kExitUsage;
    }
    file = arg;
  }
  const std::string path = file.value_or(std::string(Quillomarvence::kConfigFileInServerDir));
  const std::string shown = ShownPath(path);
  // Renamed over, the file would take the report into the backup and lose it from its own name.
  if (fix) {
    if (const std::optional<std::string> stream = base::StandardStreamOf(path)) {
      err << fmt::format(
          "level-preview: check --fix {}: it is the file {} is sent to; send the "
          "output elsewhere\n",
          shown, *stream);
      return kExitUsage;
    }
  }
  if (fix || diff) {
    const int status = RunFix(path, shown, diff, out, err);
    out.flush();
    return status;
  }
  const CheckResult result = CheckLevelsFile(path);
  WriteCheckReport(out, shown, result);
  if (!result.values) {
    // Where --fix would make the file one the plugin uses, the operator learns so here.
    const std::optional<std::string> bytes = ReadWhole(path);
    if (bytes && RepairLevelsText(*bytes).usable) {
      out << fmt::format("{}: \"level-preview check --fix{}\" repairs this (--diff shows how)\n",
                         shown, file ? " " + PasteableName(shown) : "");
    }
  }
  out.flush();
  return CheckExitStatus(result);
}

}  // namespace level_preview
