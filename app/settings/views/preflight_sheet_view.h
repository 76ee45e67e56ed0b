#pragma once

#include <functional>
#include <optional>

#include "app/execution/preflight_report.h"
#include "app/settings/views/settings_view_kit.h"
#include "base/state_holder.h"
#include "base/task.h"
#include "platform/api/audio_player.h"

class QVBoxLayout;

namespace corvane {

// What the pre-show check sheet is opened with.
struct PreShowCheckDeps {
  PreflightReport report;
  // Runs after the sheet closed through its main button or a playlist finding.
  std::function<void()> onAction;
  // Builds the report again; may throw (the failure goes on to the task error handler).
  std::function<Task<PreflightReport>()> onRefresh;
  TextsSource texts;
  // The sound output every cue plays through: its trouble now (none while it plays), and its
  // changes while the sheet is open, on the loop thread. Either may be empty: no output is
  // watched then.
  std::function<std::optional<AudioOutputEvent>()> outputProblem;
  std::function<Subscription(std::function<void(const AudioOutputEvent&)>)> onOutputEvent;
};

class PreShowCheckSheet;

// Opens the sheet over `parent`; `finished` gets true when the operator chose to go on,
// false for the close button, a playlist finding or a dismissal.
PreShowCheckSheet* openPreShowCheckSheet(QWidget* parent, PreShowCheckDeps deps, std::function<void(bool)> finished);

class PreShowCheckSheet final : public SheetOverlay {
 public:
  PreShowCheckSheet(QWidget* parent, PreShowCheckDeps deps, std::function<void(bool)> finished);
  // The report of the checks, without the sheet's own finding about the sound output.
  const PreflightReport& report() const { return _report; }
  bool refreshing() const { return _refreshing; }
  void refresh();
  void finish(bool goOn, bool runAction);

 private:
  void rebuild();
  void outputChanged(const AudioOutputEvent& event);
  void tapped(const PreflightItem& item);

  static constexpr int kDismissDrag = 80;  // pixels down

  PreShowCheckDeps _deps;
  std::function<void(bool)> _finished;
  PreflightReport _report;
  std::optional<AudioOutputEvent> _outputProblem;
  Subscription _outputEvents;
  bool _refreshing = false;
  QWidget* _content = nullptr;
  int _dragged = 0;
  double _restFraction = 0.6;  // the height the findings take, back to which a short drag springs
};

}  // namespace corvane
