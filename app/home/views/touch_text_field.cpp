#include "app/home/views/touch_text_field.h"

#include <QPointer>
#include <QTimer>

namespace corvane {

TouchTextField::TouchTextField(QWidget* parent, Capitalisation capitalisation, bool autofocus)
    : QLineEdit(parent), _capitalisation(capitalisation), _autofocus(autofocus) {
  setObjectName("touchTextField");
  // A desktop keyboard capitalises by itself; only the "no capitals" wish reaches the input method.
  if (capitalisation == Capitalisation::none) setInputMethodHints(Qt::ImhNoAutoUppercase);
}

void TouchTextField::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  if (!_autofocus) return;
  setFocus(Qt::OtherFocusReason);
  // A dialog that is still being mapped may give the focus to its first button afterwards.
  QPointer<TouchTextField> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->isVisible()) self->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace corvane
