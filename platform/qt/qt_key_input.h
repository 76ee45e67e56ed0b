#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>

#include "platform/api/key_input.h"

class QEvent;
class QWidget;

namespace corvane {

// The logical key number of a Qt key code (Qt::Key), or none for keys the mappings cannot
// name (modifiers alone, unknown codes). Letters are numbered by their lower-case code point,
// so "a" and "A" are one key.
std::optional<std::uint64_t> logicalKeyOfQtKey(int qtKey);

// A key-down of the application as the mappings see it; none for any other event and for keys
// without a logical number. `mainWindow` is the window whose screen owns the shortcuts: any
// other window in front of it (a dialog, a sheet, a menu) counts as on top.
std::optional<KeyPress> keyPressOf(const QEvent& event, const QWidget* mainWindow);

// Sees every key press of the application once, at its first receiver (the focus widget),
// before any widget does, whatever widget has the focus. A handler answering true consumes
// the event. Installed on the application object for as long as it lives.
class QtKeyEventTap final : public QObject {
 public:
  using Handler = std::function<bool(QEvent* event)>;
  QtKeyEventTap(QObject* parent, Handler handler);
  ~QtKeyEventTap() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Handler _handler;
};

}  // namespace corvane
