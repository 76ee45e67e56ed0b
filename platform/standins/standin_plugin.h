#pragma once

#include <string>

#include "platform/api/plugin_registry.h"

namespace corvane {

// Registered for a role this machine cannot serve (yet): it reports itself unavailable,
// with the reason, and does nothing. The cloud roles stay offline: nothing is ever sent.
class StandInPlugin final : public Plugin {
 public:
  StandInPlugin(PluginRole role, std::string reason) : _role(role), _reason(std::move(reason)) {}
  PluginRole role() const override { return _role; }
  bool available() const override { return false; }
  std::string unavailableReason() const override { return _reason; }

 private:
  PluginRole _role;
  std::string _reason;
};

}  // namespace corvane
