/*
 * Turns Qt key events into the key numbers and context that the shortcut mappings work with.
 * QtKeyEventTap filters events for the whole application and passes each key press to its handler
 * once; keyPressOf can then translate such an event, using logicalKeyOfQtKey for the number and
 * the two local helpers for the state of focus and windows. That state is read at the moment of
 * the call, so an event should be translated while it is being delivered.
 */
#include "platform/qt/qt_key_input.h"

#include <QApplication>
#include <QChar>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>
#include <QWindow>
#include <array>
#include <utility>

namespace corvane {

namespace {

// Keys without a printable character, by the code their logical number carries above
// kLogicalKeyPlane. Stored bindings hold these numbers: an entry never changes once shipped.
constexpr std::array<std::pair<int, std::uint32_t>, 36> kSpecialKeys{{
    {Qt::Key_Escape, 0x1b},     {Qt::Key_Tab, 0x09},        {Qt::Key_Backtab, 0x09},
    {Qt::Key_Backspace, 0x08},  {Qt::Key_Return, 0x0d},     {Qt::Key_Enter, 0x0d},
    {Qt::Key_Delete, 0x7f},     {Qt::Key_Insert, 0x407},    {Qt::Key_Home, 0x306},
    {Qt::Key_End, 0x305},       {Qt::Key_Left, 0x302},      {Qt::Key_Up, 0x304},
    {Qt::Key_Right, 0x303},     {Qt::Key_Down, 0x301},      {Qt::Key_PageUp, 0x308},
    {Qt::Key_PageDown, 0x307},  {Qt::Key_CapsLock, 0x104},  {Qt::Key_NumLock, 0x10a},
    {Qt::Key_ScrollLock, 0x10c}, {Qt::Key_Pause, 0x509},    {Qt::Key_Print, 0x608},
    {Qt::Key_Menu, 0x505},      {Qt::Key_F1, 0x801},        {Qt::Key_F2, 0x802},
    {Qt::Key_F3, 0x803},        {Qt::Key_F4, 0x804},        {Qt::Key_F5, 0x805},
    {Qt::Key_F6, 0x806},        {Qt::Key_F7, 0x807},        {Qt::Key_F8, 0x808},
    {Qt::Key_F9, 0x809},        {Qt::Key_F10, 0x80a},       {Qt::Key_F11, 0x80b},
    {Qt::Key_F12, 0x80c},       {Qt::Key_MediaPlay, 0xa05}, {Qt::Key_MediaStop, 0xa07},
}};

// Asks the focused object itself whether it accepts text input, so no list of editor classes is
// needed. An object that leaves the query unanswered yields an invalid value, which reads as
// false.
bool focusTakesText() {
  QObject* focus = QApplication::focusWidget();
  if (!focus) focus = QGuiApplication::focusObject();
  if (!focus) return false;
  QInputMethodQueryEvent query(Qt::ImEnabled);
  QCoreApplication::sendEvent(focus, &query);
  return query.value(Qt::ImEnabled).toBool();
}

// Modal windows and popups count even when `mainWindow` is null; the comparison of active windows
// needs both. With no active window, as when another application is in front, the answer is false.
bool otherWindowInFront(const QWidget* mainWindow) {
  if (QGuiApplication::modalWindow()) return true;
  const QWidget* active = QApplication::activeWindow();
  if (QApplication::activePopupWidget()) return true;
  return active && mainWindow && active != mainWindow->window();
}

}  // namespace

// Looks in the table first, then treats the code as a character: Qt::Key_A is 0x41 and gives 0x61,
// the number of "a". Tab and Backtab share a number, as do Return and Enter, so bindings cannot
// tell them apart.
std::optional<std::uint64_t> logicalKeyOfQtKey(int qtKey) {
  for (const auto& [key, code] : kSpecialKeys) {
    if (key == qtKey) return kLogicalKeyPlane + code;
  }
  // Printable keys: Qt numbers them by their (upper-case) Unicode code point.
  if (qtKey >= 0x20 && qtKey < Qt::Key_Escape) {
    // Qt::Key_Escape is the first of Qt's non-character codes, so everything below it can be taken
    // as a code point.
    const char32_t lower = QChar::toLower(static_cast<char32_t>(qtKey));
    return static_cast<std::uint64_t>(lower);
  }
  return std::nullopt;
}

std::optional<KeyPress> keyPressOf(const QEvent& event, const QWidget* mainWindow) {
  if (event.type() != QEvent::KeyPress) return std::nullopt;
  const auto& keyEvent = static_cast<const QKeyEvent&>(event);
  auto logical = logicalKeyOfQtKey(keyEvent.key());
  if (!logical) return std::nullopt;
  KeyPress press;
  press.logicalKey = *logical;
  // Built from the key alone, without modifiers: Ctrl+A is labelled "A".
  press.label = QKeySequence(keyEvent.key()).toString(QKeySequence::PortableText).toStdString();
  press.isRepeat = keyEvent.isAutoRepeat();
  press.textInputFocused = focusTakesText();
  press.otherWindowOnTop = otherWindowInFront(mainWindow);
  return press;
}

QtKeyEventTap::QtKeyEventTap(QObject* parent, Handler handler) : QObject(parent), _handler(std::move(handler)) {
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

QtKeyEventTap::~QtKeyEventTap() {
  // The application object may already be gone when the tap is destroyed.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool QtKeyEventTap::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !_handler) return false;
  // A key event travels from the focus widget up to its window, and the application's
  // filters see every step: only the first receiver counts, so a press is handled once.
  auto* widget = qobject_cast<QWidget*>(watched);
  // Qt also delivers the key to the QWindow, which is no widget; passing over it avoids handling
  // the press twice.
  if (!widget) return false;
  QWidget* first = QApplication::focusWidget();
  // With no focus widget the active window is the first receiver. If there is neither, no widget
  // matches and the press goes on unhandled.
  if (!first) first = QApplication::activeWindow();
  if (widget != first) return false;
  return _handler(event);
}

}  // namespace corvane
