#include "launcher/win32/win32_plugins.h"

#include <memory>
#include <utility>

#include "platform/standins/standin_plugin.h"

namespace corvane::launcher::win32 {

namespace {

template <PluginRole R>
void registerStandIn(PluginRegistrar& registrar) {
  registrar.provide(std::make_shared<StandInPlugin>(R, "not available on this machine yet"));
}

template <std::size_t... I>
PluginEntries entriesInOrder(std::index_sequence<I...>) {
  return {{kPluginRegistrationOrder[I], &registerStandIn<kPluginRegistrationOrder[I]>}...};
}

}  // namespace

PluginEntries win32PluginEntries() {
  return entriesInOrder(std::make_index_sequence<kPluginRegistrationOrder.size()>());
}

}  // namespace corvane::launcher::win32
