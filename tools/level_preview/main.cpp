// level-preview: what a levels.json does to a creature's base levels, computed exactly.
#include <iostream>
#include <string>
#include <vector>

#include "tools/level_preview/cli.h"
#include "tools/level_preview/plot.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = level_preview::RunLevelPreview(args, std::cout, std::cerr);
  level_preview::ReleaseDrawingCaches();
  return status;
}
