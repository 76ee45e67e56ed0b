#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <functional>
#include <string>

class QTimer;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace corvane {

struct ThemeColors;

// The fixed colours of the remote screens.
namespace remote_colours {
inline const QColor green{0x43, 0xA0, 0x47};
inline const QColor amber{0xFF, 0xB3, 0x00};
inline const QColor orange{0xFB, 0x8C, 0x00};
inline const QColor red{0xE5, 0x39, 0x35};
inline const QColor grey{0x9E, 0x9E, 0x9E};
}  // namespace remote_colours

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

// A label that never reads its text as markup: every outside text goes through one.
QLabel* plainLabel(const QString& text, QWidget* parent, const char* objectName = nullptr);

// The pieces every remote screen is built of: a column edge to edge without gaps, the bold
// title of its bar, a 24 px icon button whose tip is also its accessible name, and a widget
// filled with the theme's surface colour (the bars and the cards).
QVBoxLayout* screenColumn(QWidget* screen);
QLabel* barTitle(const QString& text, QWidget* parent, const char* objectName);
QToolButton* iconButton(const QString& icon, const QString& tip, const QColor& colour, QWidget* parent,
                        const char* objectName);
QWidget* surfaceWidget(QWidget* parent, const ThemeColors& colours, const char* objectName = nullptr);
// A wrapped note in a smaller grey type.
QLabel* smallGrey(const QString& text, QWidget* parent, const char* objectName);

// A short message over the bottom of a page, gone after 2 s (4 s for an error).
class SnackBar final : public QLabel {
 public:
  explicit SnackBar(QWidget* page);
  void showMessage(const QString& text, bool error = false);

 private:
  void place();
  QTimer* _timer;
};

// Puts `next` in the place of `current`: on the application's page navigator when `current`
// is one of its pages, otherwise as a window where `current` stood. `current` goes after
// the running event.
void replacePage(QWidget* current, QWidget* next);
// Leaves the page: popped off the navigator, or its window closed.
void leavePage(QWidget* current);

}  // namespace corvane

namespace corvane {

// A question with "Cancel" and a red filled confirm button; `answer` gets true only for the
// confirm button. Opened with open(): nothing waits for it.
void openRemoteConfirm(QWidget* parent, const QString& title, const QString& message, const QString& confirmLabel,
                       const QString& cancelLabel, std::function<void(bool)> answer);

}  // namespace corvane
