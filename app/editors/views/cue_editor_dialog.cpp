#include "app/editors/views/cue_editor_dialog.h"

#include <QKeyEvent>

#include "app/editors/views/editor_style.h"

namespace corvane {

CueEditorDialog::CueEditorDialog(QWidget* parent, const char* objectName, Completion done)
    : QDialog(parent), _done(std::move(done)) {
  setObjectName(objectName);
  setModal(true);
  editor_style::styleEditorDialog(this);
}

CueEditorDialog::~CueEditorDialog() {
  // Gone with its parent before it was closed: the caller still hears that nothing changed.
  if (!_finished) {
    _finished = true;
    if (_done) _done(std::nullopt);
  }
}

void CueEditorDialog::keyPressEvent(QKeyEvent* event) {
  // Escape belongs to the show's panic, never to a dialog's cancel.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  // Return confirms the field it was typed in, never the whole dialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CueEditorDialog::finish(std::optional<SimpleCue> result) {
  if (_finished) return;
  _finished = true;
  QDialog::done(result ? QDialog::Accepted : QDialog::Rejected);
  if (_done) _done(std::move(result));
  deleteLater();
}

}  // namespace corvane
