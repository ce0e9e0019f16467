// The current plugin owner, per thread.
#include "sim/host/plugin_owner.h"

#include <utility>

namespace sim {
namespace {

thread_local std::string current_owner;

}  // namespace

const std::string& CurrentPluginOwner() { return current_owner; }

PluginOwnerScope::PluginOwnerScope(std::string owner)
    : previous_(std::exchange(current_owner, std::move(owner))) {}

PluginOwnerScope::~PluginOwnerScope() { current_owner = std::move(previous_); }

}  // namespace sim
