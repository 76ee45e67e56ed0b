#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QString>

#include "base/task.h"

class QVBoxLayout;

namespace corvane {

class AppLocalizations;

// The texts a screen takes at each build; empty: AppLocalizations::current().
using TextsSource = std::function<std::unique_ptr<AppLocalizations>()>;
std::unique_ptr<AppLocalizations> textsFrom(const TextsSource& source);

inline QColor argb(std::uint32_t value) {
  return QColor::fromRgba(value);
}
inline QString qs(const std::string& text) {
  return QString::fromStdString(text);
}
// "#AARRGGBB" for style sheets, with the alpha of the given fraction.
QString cssColour(std::uint32_t value, double alpha = 1.0);

// The thin dark scroll bar of the sheets.
QString scrollAreaStyle();

// A plain-text label: outside texts never become markup.
QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize = 14, bool bold = false,
                   const QColor& colour = QColor(255, 255, 255));
QLabel* iconLabel(const QString& name, int size, const QColor& colour, QWidget* parent);

// Writes one of the "seen" flags of the help screens, then runs the widget's finish callback
// as `finished` reads it then. The operator is not held on a screen by a failed write: the
// callback runs and the failure goes on to the loop's handler, so it is logged and the screen
// comes back at the next start. A widget removed meanwhile runs nothing; the flag is written
// all the same.
void writeFlagThenFinish(QObject* widget, std::function<Task<void>()> write,
                         std::function<std::function<void()>()> finished);

// A sheet laid over a screen: a dimming scrim over the whole parent and a panel at the
// bottom (or the whole area for a page). A click on the scrim asks to dismiss. Never modal
// in the event-loop sense: the show keeps running beneath it.
class SheetOverlay : public QWidget {
 public:
  // `heightFraction` of the parent's height (1 and `fullPage`: a page over the whole area).
  SheetOverlay(QWidget* parent, double heightFraction, bool fullPage, std::uint32_t panelArgb = 0xFF1E1E2C);
  QFrame* panel() const { return _panel; }
  void setHeightFraction(double fraction);
  // Hides and deletes the overlay (once), then reports closed.
  void closeSheet();
  bool isClosing() const { return _closing; }

  // A click on the scrim.
  std::function<void()> onDismissRequested;
  // Once, when closeSheet ran.
  std::function<void()> onClosed;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  QFrame* _panel;
  double _fraction;
  bool _fullPage;
  bool _closing = false;
};

// A plain dialog over `parent`, opened with open(); the answer is the index of the button
// pressed, or none when it was closed another way.
struct DialogButton {
  QString text;
  QString objectName;
  std::uint32_t argb = 0;  // 0: the default look
  bool filled = false;
};
QDialog* openButtonsDialog(QWidget* parent, const QString& objectName, const QString& icon, const QColor& iconColour,
                           const QString& title, QWidget* body, const std::vector<DialogButton>& buttons,
                           std::function<void(std::optional<int>)> answered);
// The same with a text body.
QDialog* openMessageDialog(QWidget* parent, const QString& objectName, const QString& icon, const QColor& iconColour,
                           const QString& title, const QString& text, const std::vector<DialogButton>& buttons,
                           std::function<void(std::optional<int>)> answered);

// The same, awaited: opens when awaited, completes with the answer.
Task<std::optional<int>> askButtonsDialog(QPointer<QWidget> parent, QString objectName, QString icon, QColor iconColour,
                                          QString title, QString text, std::vector<DialogButton> buttons);

// A list of choices: headings, dividers and options that answer their id.
struct ChoiceEntry {
  enum Kind { option, heading, divider } kind = option;
  std::string id;
  QString text;
  QString icon;
  std::uint32_t argb = 0xFFFFFFFF;
  QString subtitle;
};
QDialog* openChoiceDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& text,
                          const std::vector<ChoiceEntry>& entries, std::function<void(std::optional<std::string>)> chosen);

}  // namespace corvane
