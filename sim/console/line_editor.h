// The console at a terminal: a prompt, line editing and a history of the lines entered.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/console/console_io.h"

namespace sim {

using CommandNames = std::function<std::vector<std::string>()>;

// Reads standard input, a terminal, through a line editor: `prompt` before each line, the usual
// editing keys, Up and Down through the lines entered before, Tab completing a command's name
// from `names` (asked each time). Ctrl-D on an empty line ends the input; a stop ends it at once.
// Either way the screen gets a line feed, so what follows starts on a line of its own. One editor
// at a time.
std::unique_ptr<ConsoleInput> OpenLineEditor(const std::string& prompt, CommandNames names);

}  // namespace sim
