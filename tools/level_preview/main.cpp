// level-preview: what a levels.json does to a creature's base levels, computed exactly.
#include <iostream>
#include <string>
#include <vector>

#include "tools/level_preview/cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return level_preview::RunLevelPreview(args, std::cout, std::cerr);
}
