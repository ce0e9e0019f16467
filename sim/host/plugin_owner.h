// Which plugin the host is running code for, so hooks and commands a plugin leaves behind can be
// taken away when it fails to load or unloads.
#pragma once

#include <string>

#include "sim/host/host_api.h"

namespace sim {

// The plugin whose attach, detach or command is running on this thread; empty otherwise (a test
// calling the host directly).
SIM_HOST_API const std::string& CurrentPluginOwner();

// Sets the current owner for one scope and restores the previous one after it.
class SIM_HOST_API PluginOwnerScope {
 public:
  explicit PluginOwnerScope(std::string owner);
  ~PluginOwnerScope();
  PluginOwnerScope(const PluginOwnerScope&) = delete;
  PluginOwnerScope& operator=(const PluginOwnerScope&) = delete;

 private:
  std::string previous_;
};

}  // namespace sim
