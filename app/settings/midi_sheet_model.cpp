/*
 * Holds the state behind the MIDI mapping sheet and turns its taps into calls on the MIDI service
 * and the config manager. Device listing and connecting go through the service; bindings are
 * captured, stored and removed through the manager, then saved and reported through the changed
 * callback. captureAction is a coroutine that can outlive the sheet, so close() cancels the
 * capture and kills the alive token that the coroutine checks before it touches members again.
 */
#include "app/settings/midi_sheet_model.h"

#include <utility>

#include "app/devices/input/midi_config_manager.h"
#include "app/devices/input/midi_service.h"

namespace corvane {

std::string midiKeyLabel(const std::string& key) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = key.find(':', start);
    parts.push_back(key.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  // Only the second and third parts matter: "x:CC:7:1" reads "CC 7", while "CC:7" has two parts
  // and comes back unchanged.
  if (parts.size() < 3) return key;
  if (parts[1] == "NOTE") return "Note " + parts[2];
  if (parts[1] == "CC") return "CC " + parts[2];
  if (parts[1] == "PC") return "Program " + parts[2];
  return key;
}

const std::vector<MidiSheetAction>& midiSheetActions() {
  static const std::vector<MidiSheetAction> actions = {
      {"go", "GO", "play_arrow"},
      {"stop", "STOP", "stop"},
      {"back", "Voltar", "skip_previous"},
      {"pause", "Pausar", "pause"},
  };
  return actions;
}

MidiSheetModel::MidiSheetModel(MidiSheetDeps deps) : _deps(std::move(deps)) {}

MidiSheetModel::~MidiSheetModel() {
  close();
}

void MidiSheetModel::rebuild() {
  if (!_closed && _rebuild) _rebuild();
}

bool MidiSheetModel::isConnected(const MidiDevice& device) const {
  if (!_deps.service) return false;
  const auto& connected = _deps.service->connectedDevice();
  return connected && connected->id == device.id;
}

void MidiSheetModel::loadDevices() {
  _loading = true;
  rebuild();
  // The service answers an empty list when the platform fails.
  std::vector<MidiDevice> listed = _deps.service ? _deps.service->listDevices() : std::vector<MidiDevice>{};
  // If close() ran while the devices were being listed, the result is dropped.
  if (_closed) return;
  _devices = std::move(listed);
  _loading = false;
  rebuild();
}

void MidiSheetModel::toggleDevice(const MidiDevice& device) {
  if (!_deps.service) return;
  if (isConnected(device))
    _deps.service->disconnect();
  else
    _deps.service->connect(device);
  rebuild();
}

std::optional<std::string> MidiSheetModel::mappedKeyFor(const std::string& actionId) const {
  if (!_deps.manager) return std::nullopt;
  const ActionConfigMap configs = _deps.manager->configs();
  for (const auto& [key, config] : configs.entries())
    if (configValue(config, "type") == actionId) return key;
  return std::nullopt;
}

Task<void> MidiSheetModel::captureAction(std::string actionId) {
  if (!_deps.manager || _capturing || _closed) co_return;
  _capturing = true;
  _capturingAction = actionId;
  rebuild();
  // Everything needed after the wait is copied into locals, since the model may be destroyed by
  // then; the manager itself must stay valid until the capture ends.
  const AliveToken alive = _alive.token();
  MidiConfigManager* manager = _deps.manager;
  const InputLog log = _deps.log;
  const std::function<void()> changed = _deps.changed;
  try {
    Task<std::string> capture = manager->startCapture();
    std::string key = co_await std::move(capture);
    // The key came while the sheet was open (closing cancels the capture), so it is kept
    // even when the sheet went away before this step ran.
    manager->setConfig(key, ActionConfig{{"type", actionId}});
    manager->save(log);
    if (changed) changed();
  } catch (...) {
    // A cancelled or failed capture stores nothing and shows nothing.
  }
  // From here on members are used, so a dead token must end the coroutine first.
  if (!alive) co_return;
  _capturing = false;
  _capturingAction.reset();
  rebuild();
}

void MidiSheetModel::cancelCapture() {
  if (_deps.manager) _deps.manager->cancelCapture();
  // The sheet leaves its capturing state at once, without waiting for the coroutine to resume.
  _capturing = false;
  _capturingAction.reset();
  rebuild();
}

void MidiSheetModel::removeMapping(const std::string& key) {
  if (!_deps.manager) return;
  _deps.manager->removeConfig(key);
  _deps.manager->save(_deps.log);
  if (_deps.changed) _deps.changed();
  rebuild();
}

void MidiSheetModel::close() {
  // Makes a second call do nothing: the destructor calls close() again after an explicit one.
  if (_closed) return;
  // A capture left armed would turn the show's next MIDI press into a binding.
  if (_capturing && _deps.manager) _deps.manager->cancelCapture();
  _closed = true;
  _alive.kill();
}

}  // namespace corvane
