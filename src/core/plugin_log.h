// The plugin's logger over the host's shared sinks.
#pragma once

#include <memory>
#include <string_view>

#include <spdlog/fwd.h>

namespace Quillomarvence {

// The slot holding the plugin's logger; empty until CreatePluginLogger fills it. Whoever logs
// takes the logger from here at the moment of logging.
std::shared_ptr<spdlog::logger>& PluginLog();

// Builds the logger "Quillomarvence" over a copy of the host's current sink list and stores it in
// PluginLog, releasing any logger held there. Lines read "%D %R [%n][%l] %v" in local time and
// end in CR LF; after each line at info or above every sink of the list is flushed.
void CreatePluginLogger();

// Writes `text` unchanged (no braces or percent signs interpreted) as one error line through
// PluginLog. Does nothing while the slot is empty.
void LogError(std::string_view text);

}  // namespace Quillomarvence
