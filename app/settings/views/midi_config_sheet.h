#pragma once

#include <functional>
#include <memory>

#include "app/settings/midi_sheet_model.h"
#include "app/settings/views/settings_view_kit.h"

class QVBoxLayout;

namespace corvane {

class MidiConfigSheet;

// Opens the MIDI mapping sheet over `parent`. Closing it (a tap outside) ends a capture
// that still waits. `closed` runs once it has gone.
MidiConfigSheet* openMidiSheet(QWidget* parent, MidiSheetDeps deps, std::function<void()> closed);

class MidiConfigSheet final : public SheetOverlay {
 public:
  MidiConfigSheet(QWidget* parent, MidiSheetDeps deps, std::function<void()> closed);
  ~MidiConfigSheet() override;
  MidiSheetModel& model() { return *_model; }
  void close();

 private:
  void rebuildList();

  std::unique_ptr<MidiSheetModel> _model;
  std::function<void()> _closedCallback;
  QVBoxLayout* _listLayout = nullptr;
  QWidget* _list = nullptr;
  double _fraction = 0.65;
};

}  // namespace corvane
