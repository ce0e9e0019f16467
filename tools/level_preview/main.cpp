// level-preview: what a levels.json does to a creature's base levels, computed exactly.
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/system_text.h"
#include "tools/level_preview/cli.h"
#include "tools/level_preview/picture/plot.h"
#include "tools/level_preview/standard_output.h"

int main(int argc, char** argv) {
  // The files named are opened by narrow names, as the plugin opens levels.json: each argument is
  // taken over as narrow text of the system, or refused when it has no such form.
  const base::ConsoleShowsText console_text(base::ConsoleCodePage::kAnsi);
  std::vector<std::string> args;
  try {
    for (const std::string& argument : base::ProgramArguments(argc, argv)) {
      std::optional<std::string> narrow = base::NarrowFromPath(base::PathFromArgument(argument));
      if (!narrow) {
        base::WriteErrorLine(
            "level-preview: " + base::NotInCodePageText("the argument \"" + argument + "\"") +
            ", in which the plugin's reader names files; name the file by a path with only "
            "characters of that code page, or use Windows 10 version 1903 or later, where "
            "level-preview uses UTF-8\n");
        return level_preview::kExitUsage;
      }
      args.push_back(*std::move(narrow));
    }
  } catch (const std::exception& failure) {
    base::WriteErrorLine(std::string("level-preview: ") + failure.what() + "\n");
    return level_preview::kExitUsage;
  }
  level_preview::StandardOutput out;
  int status = level_preview::RunGuarded(
      [&] { return level_preview::RunLevelPreview(args, out.stream(), std::cerr); });
  status = out.Check(status);
  level_preview::ReleaseDrawingCaches();
  return status;
}
