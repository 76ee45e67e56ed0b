/*
 * Keeps the MIDI mappings and a single capture that waits for the next key. The listening flag is
 * the gate for a capture: startCapture raises it, and completing or cancelling lowers it. Changes
 * to the mappings stay in memory until save is called.
 */
#include "app/devices/input/midi_config_manager.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/api/preference_store.h"

namespace corvane {

MidiConfigManager::MidiConfigManager(Loop& loop, PreferenceStore& prefs) : _loop(loop), _prefs(prefs) {}

void MidiConfigManager::load(const InputLog& log) {
  try {
    auto stored = _prefs.getText(kConfigKey);
    // Nothing stored leaves the held mappings as they are.
    if (!stored) return;
    std::string error;
    auto document = json::parse(*stored, &error);
    if (!document) throw std::invalid_argument(error);
    // An entry that is not an object is skipped, so one bad mapping does not cost the others.
    _configs = ActionConfigMap::fromJson(*document, /*strict=*/false);
    if (log) log("MIDI_CFG", "Configurações carregadas: " + std::to_string(_configs.size()) + " mapeamento(s)");
  } catch (const std::exception& e) {
    if (log) log("MIDI_CFG", std::string("Erro ao carregar configurações MIDI: ") + e.what());
  }
}

// A failed write is logged and the mappings in memory remain in use.
void MidiConfigManager::save(const InputLog& log) {
  if (!_prefs.setText(kConfigKey, json::dump(_configs.toJson()))) {
    if (log) log("MIDI_CFG", "Erro ao salvar configurações MIDI: " + _prefs.lastError());
  }
}

Task<std::string> MidiConfigManager::startCapture() {
  // A capture still waiting ends as cancelled: one capture at a time.
  cancelCapture();
  _listening = true;
  OneShot<std::string> capture(_loop);
  _capture.emplace(capture);
  return capture.wait();
}

void MidiConfigManager::completeCapture(const std::string& key) {
  // Keys that arrive with no capture running are ignored, and so is a second key after the one
  // that completed it.
  if (!_listening) return;
  _listening = false;
  if (_capture) _capture->settle(key);
  _capture.reset();
}

void MidiConfigManager::cancelCapture() {
  if (!_listening) return;
  _listening = false;
  // The waiter sees an exception here, unlike the button capture, which yields none when
  // cancelled.
  if (_capture) _capture->fail(std::make_exception_ptr(std::runtime_error("cancelled")));
  _capture.reset();
}

}  // namespace corvane
