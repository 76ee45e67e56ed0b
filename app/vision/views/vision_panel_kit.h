#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QSlider;
class QVBoxLayout;

// The vision panels' view helpers live in a namespace of their own: short names such as
// qs() must not meet another screen's helpers in app.so.
namespace corvane::vision_kit {

// The fixed colours the vision panels name.
inline constexpr std::uint32_t kRed = 0xFFF44336;
inline constexpr std::uint32_t kGreen = 0xFF4CAF50;
inline constexpr std::uint32_t kTeal = 0xFF26A69A;
inline constexpr std::uint32_t kAmber = 0xFFFFC107;
inline constexpr std::uint32_t kOrange = 0xFFFF9800;
inline constexpr std::uint32_t kBlue = 0xFF2196F3;
inline constexpr std::uint32_t kGrey = 0xFF9E9E9E;

QColor argb(std::uint32_t value);
QString qs(const std::string& text);
// "rgba(r,g,b,a)" for style sheets.
QString css(const QColor& colour, double alpha = 1.0);
// The text colour of the active theme.
QColor textColour();
// Whether the active theme is dark (light text on dark surfaces).
bool darkTheme();

// A plain-text label: texts from outside never become markup.
QLabel* textLabel(const QString& text, QWidget* parent, int pixelSize = 13, bool bold = false,
                  const QColor& colour = QColor());
QLabel* iconLabel(const QString& name, int size, const QColor& colour, QWidget* parent);
void setIcon(QLabel* label, const QString& name, int size, const QColor& colour);
QFrame* divider(QWidget* parent);

// The common frame of the action panels: a rounded box with a faint tint and a thin border
// in the accent colour, a header with the icon and the bold title, the children below.
class ConfigContainer : public QFrame {
 public:
  ConfigContainer(const QString& title, const QString& icon, const QColor& accent, QWidget* parent = nullptr);
  QVBoxLayout* body() const { return _body; }

 private:
  QVBoxLayout* _body;
};

// A choice chip: icon and label, bold and tinted when chosen.
class ChoiceChip : public QPushButton {
 public:
  ChoiceChip(const QString& label, const QString& icon, const QColor& accent, QWidget* parent = nullptr);
  void setChosen(bool chosen);
  bool isChosen() const { return _chosen; }
  // Chosen: filled with the accent and a white label.
  void setFilledWhenChosen(bool filled);
  void setAccent(const QColor& accent);

 private:
  void restyle();
  QString _icon;
  QColor _accent;
  bool _chosen = false;
  bool _filled = false;
};

// A tappable card with an icon, a title and an optional subtitle; chosen: tinted, a 2-pixel
// accent border, accent icon and bold title.
class SelectCard : public QPushButton {
 public:
  SelectCard(const QString& icon, const QString& title, const QString& subtitle, const QColor& accent,
             QWidget* parent = nullptr);
  void setChosen(bool chosen);
  bool isChosen() const { return _chosen; }

 private:
  void restyle();
  QString _icon;
  QColor _accent;
  QLabel* _iconLabel;
  QLabel* _title;
  QLabel* _subtitle;
  bool _chosen = false;
};

// "−", the value in bold, "+". It does not keep the value: the owner sets it back.
class MiniCounter : public QWidget {
 public:
  MiniCounter(int minimum, int maximum, QWidget* parent = nullptr);
  void setValue(int value);
  std::function<void(int)> onChanged;

 private:
  int _min;
  int _max;
  int _value = 0;
  QPushButton* _minus;
  QPushButton* _plus;
  QLabel* _label;
};

// A slider over [min, max] in `divisions` steps with an optional value label beside it.
class StepSlider : public QWidget {
 public:
  StepSlider(double minimum, double maximum, int divisions, const QColor& colour, bool valueLabel,
             QWidget* parent = nullptr);
  // Shows `value` at its nearest step (held in the range); sends nothing.
  void setValue(double value);
  double value() const;
  void setValueText(const QString& text);
  void setColour(const QColor& colour);
  QSlider* slider() const { return _slider; }
  // The value of the step the user moved to.
  std::function<void(double)> onChanged;

 private:
  double _min;
  double _max;
  int _divisions;
  QSlider* _slider;
  QLabel* _valueLabel = nullptr;
};

}  // namespace corvane::vision_kit
