#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "app/models/simple_cue.h"

class QKeyEvent;

namespace corvane {

// What the cell editors share: a modal dialog of the editors' look that answers its caller
// exactly once, with the edited cell or none, even when it goes with its parent unclosed.
class CueEditorDialog : public QDialog {
 public:
  using Completion = std::function<void(std::optional<SimpleCue>)>;
  ~CueEditorDialog() override;

  void reject() override { finish(std::nullopt); }

 protected:
  CueEditorDialog(QWidget* parent, const char* objectName, Completion done);

  void keyPressEvent(QKeyEvent* event) override;
  // Closes the dialog and answers; every call after the first does nothing.
  void finish(std::optional<SimpleCue> result);
  bool finished() const { return _finished; }

 private:
  Completion _done;
  bool _finished = false;
};

}  // namespace corvane
