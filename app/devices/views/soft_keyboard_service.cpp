/*
 * Decides when the fallback keyboard is on screen. Focus changes, input method signals and attach
 * all lead to reevaluate, which compares the focused widget with the attached field and creates or
 * removes the keyboard to match. The window owns the service and its event filter keeps the
 * keyboard at the bottom edge and on top.
 */
#include "app/devices/views/soft_keyboard_service.h"

#include <QApplication>
#include <QEvent>
#include <QInputMethod>
#include <QLineEdit>

#include "app/devices/views/fallback_touch_keyboard.h"

namespace corvane {

namespace {

// A QPointer, so it turns null by itself when the window deletes the service.
QPointer<SoftKeyboardService>& installed() {
  static QPointer<SoftKeyboardService> service;
  return service;
}

}  // namespace

SoftKeyboardService* SoftKeyboardService::instance() { return installed(); }

SoftKeyboardService* installFallbackKeyboard(QWidget* window, SoftKeyboardService::Options options) {
  if (!window) return nullptr;
  QPointer<SoftKeyboardService>& service = installed();
  // For the same window the running service is kept and the new options are ignored.
  if (service && service->_window == window) return service;
  delete service.data();
  service = new SoftKeyboardService(window, std::move(options));
  return service;
}

SoftKeyboardService::SoftKeyboardService(QWidget* window, Options options)
    : QObject(window), _window(window), _options(std::move(options)) {
  window->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocusChanged(now); });
  if (QInputMethod* method = QGuiApplication::inputMethod()) {
    connect(method, &QInputMethod::visibleChanged, this, [this] { reevaluate(); });
    connect(method, &QInputMethod::keyboardRectangleChanged, this, [this] { reevaluate(); });
  }
  // A field may hold the focus already.
  onFocusChanged(QApplication::focusWidget());
}

bool SoftKeyboardService::platformKeyboardUp() const {
  // A supplied function replaces the input method's answer entirely.
  if (_options.platformKeyboardUp) return _options.platformKeyboardUp();
  const QInputMethod* method = QGuiApplication::inputMethod();
  return method && method->isVisible() && method->keyboardRectangle().height() > 0;
}

// Focus moving to something that can't be attached doesn't detach the old field. The keyboard is
// hidden, and comes back when that field gets the focus again.
void SoftKeyboardService::onFocusChanged(QWidget* now) {
  auto* field = qobject_cast<QLineEdit*>(now);
  const bool candidate = _options.attachFocusedFields && field && _window && _window->isAncestorOf(field) &&
                         !field->isReadOnly() && field->isEnabled();
  if (candidate && field != _attached) {
    attach(field);
    return;  // attach ran the rule
  }
  reevaluate();
}

void SoftKeyboardService::attach(QLineEdit* field) {
  if (field == _attached) {
    reevaluate();
    return;
  }
  // Drops the old field's destroyed connection, so its later end can't affect the new attachment.
  if (_attached) disconnect(_attached, nullptr, this, nullptr);
  hide();  // a keyboard shown for the old field types into it no more
  _field = field;
  _attached = field;
  if (field) {
    // Compared by address only: the field is half destroyed when this runs.
    connect(field, &QObject::destroyed, this, [this](QObject* gone) {
      if (gone != _attached) return;
      _attached = nullptr;
      _field.clear();
      hide();
    });
  }
  reevaluate();
}

void SoftKeyboardService::reevaluate() {
  // By address first: while a field is being destroyed the focus has already left it.
  const QObject* focused = QApplication::focusWidget();
  const bool wanted = _window && _attached && focused == _attached && !platformKeyboardUp();
  if (!wanted) {
    hide();
    return;
  }
  // Safe to reuse without comparing fields, because attach hides the keyboard before it changes
  // the field.
  if (_keyboard) return;
  QLineEdit* field = _field.data();
  _keyboard = new FallbackTouchKeyboard(field, _window);
  _keyboard->setAutoFillBackground(true);  // it lies over other content
  place();
  _keyboard->show();
  _keyboard->raise();
}

void SoftKeyboardService::hide() {
  if (!_keyboard) return;
  FallbackTouchKeyboard* keyboard = _keyboard;
  // Cleared before the deferred deletion, so isShown is false at once and a new keyboard can be
  // made while the old one waits to be deleted.
  _keyboard.clear();
  keyboard->hide();
  keyboard->deleteLater();  // a key's click may still be on the stack
}

void SoftKeyboardService::place() {
  if (!_keyboard || !_window) return;
  const int width = _window->width();
  // Capped at the window's height: a 232 pixel hint in an 800 pixel window puts the top at 568,
  // while in a 200 pixel window the keyboard fills it from 0.
  const int height = std::min(_keyboard->sizeHint().height(), _window->height());
  _keyboard->setGeometry((_window->width() - width) / 2, _window->height() - height, width, height);
}

bool SoftKeyboardService::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) place();
  // A child added later would be stacked above the keyboard and cover it.
  if (watched == _window && event->type() == QEvent::ChildAdded && _keyboard) _keyboard->raise();
  return QObject::eventFilter(watched, event);
}

}  // namespace corvane
