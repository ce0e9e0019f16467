// Which plugin the host is running code for, so hooks and commands a plugin leaves behind can be
// taken away when it fails to load or unloads.
#pragma once

#include <string>

namespace sim {

// The plugin whose attach, detach or command is running on this thread; empty otherwise (a test
// calling the host directly).
const std::string& CurrentPluginOwner();

// Sets the current owner for one scope and restores the previous one after it.
class PluginOwnerScope {
 public:
  explicit PluginOwnerScope(std::string owner);
  ~PluginOwnerScope();
  PluginOwnerScope(const PluginOwnerScope&) = delete;
  PluginOwnerScope& operator=(const PluginOwnerScope&) = delete;

 private:
  std::string previous_;
};

}  // namespace sim
