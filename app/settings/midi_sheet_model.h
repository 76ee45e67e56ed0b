#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/input/action_config.h"
#include "base/alive_token.h"
#include "base/task.h"
#include "platform/api/midi_input.h"

namespace corvane {

class MidiConfigManager;
class MidiService;

// The text shown for a MIDI trigger key: "Note 60", "CC 7", "Program 3"; a key of any other
// layout unchanged.
std::string midiKeyLabel(const std::string& key);

// One of the four show actions a MIDI key can be bound to.
struct MidiSheetAction {
  std::string id;
  std::string label;
  std::string icon;
};
const std::vector<MidiSheetAction>& midiSheetActions();

// What the home screen gives the MIDI mapping sheet.
struct MidiSheetDeps {
  MidiConfigManager* manager = nullptr;
  // Null: no MIDI service (the device list stays empty).
  MidiService* service = nullptr;
  InputLog log;
  // A binding changed: the home screen rebuilds.
  std::function<void()> changed;
};

// The MIDI sheet's state: the device list, the connection, and one capture at a time.
// Closing the sheet ends a capture that still waits, so the next MIDI press during the show
// runs its action instead of quietly becoming a new binding. Loop thread only.
class MidiSheetModel {
 public:
  explicit MidiSheetModel(MidiSheetDeps deps);
  ~MidiSheetModel();
  MidiSheetModel(const MidiSheetModel&) = delete;
  MidiSheetModel& operator=(const MidiSheetModel&) = delete;

  void setRebuild(std::function<void()> rebuild) { _rebuild = std::move(rebuild); }

  const std::vector<MidiDevice>& devices() const { return _devices; }
  bool loading() const { return _loading; }
  bool capturing() const { return _capturing; }
  const std::optional<std::string>& capturingAction() const { return _capturingAction; }
  bool isConnected(const MidiDevice& device) const;

  void loadDevices();
  void toggleDevice(const MidiDevice& device);
  // The first key in the map's order bound to the action.
  std::optional<std::string> mappedKeyFor(const std::string& actionId) const;
  // Waits for the next MIDI key and binds it to the action; a cancel stores nothing.
  Task<void> captureAction(std::string actionId);
  void cancelCapture();
  void removeMapping(const std::string& key);
  // The sheet is closing: a waiting capture is cancelled.
  void close();

 private:
  void rebuild();

  MidiSheetDeps _deps;
  std::function<void()> _rebuild;
  std::vector<MidiDevice> _devices;
  bool _loading = false;
  bool _capturing = false;
  bool _closed = false;
  std::optional<std::string> _capturingAction;
  AliveFlag _alive;
};

}  // namespace corvane
