#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <functional>

#include "app/devices/views/fallback_touch_keyboard.h"

class QWidget;

namespace corvane {


// The process's soft-keyboard service: lays the fallback on-screen keyboard over the bottom
// of its window for the attached text field while that field holds the focus and the
// platform shows no keyboard of its own, and takes it away in every other case.
//
// Nothing attaches a field unless asked (Options::attachFocusedFields, or attach()): the
// application's text fields use the platform's keyboard, so as installed at start-up the
// service shows nothing.
class SoftKeyboardService final : public QObject {
 public:
  struct Options {
    // Attach every editable line field of the window as it takes the focus.
    bool attachFocusedFields = false;
    // Whether the platform's own keyboard is up (the window's bottom inset above 0). Empty:
    // the input method says so, visible with a keyboard rectangle of some height.
    std::function<bool()> platformKeyboardUp;
  };

  // The installed service, or null (none installed, or its window is gone).
  static SoftKeyboardService* instance();

  // The field the keyboard types into; a new one replaces the old (and a keyboard shown
  // for the old one). Null detaches.
  void attach(QLineEdit* field);
  void detach() { attach(nullptr); }
  QLineEdit* attachedField() const { return _attached ? _field.data() : nullptr; }

  // The display rule, run on every change of focus, of the platform keyboard and of the
  // attached field; callers may run it too.
  void reevaluate();
  bool isShown() const { return _keyboard != nullptr; }
  FallbackTouchKeyboard* keyboard() const { return _keyboard; }
  void hide();

 private:
  friend SoftKeyboardService* installFallbackKeyboard(QWidget* window, Options options);
  SoftKeyboardService(QWidget* window, Options options);

  bool eventFilter(QObject* watched, QEvent* event) override;
  bool platformKeyboardUp() const;
  void onFocusChanged(QWidget* now);
  void place();

  QPointer<QWidget> _window;
  Options _options;
  QPointer<QLineEdit> _field;
  const QObject* _attached = nullptr;  // the same field, for its destroyed signal
  QPointer<FallbackTouchKeyboard> _keyboard;
};

// Installs the soft-keyboard service on the application's main window; call it once at
// start-up, after the window exists. The service lives as long as the window. A second call
// for the same window gives the same service; for another window it replaces the first.
// With the default options it shows nothing (see SoftKeyboardService).
SoftKeyboardService* installFallbackKeyboard(QWidget* window, SoftKeyboardService::Options options = {});

}  // namespace corvane
