#pragma once

#include <QColor>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;
class QRectF;
class QSlider;
class QToolButton;
class QVBoxLayout;

// The small views the vision setup sheet's panels share. Helpers live in a namespace of
// their own so their short names meet no other screen's in app.so.
namespace corvane::vision_views {

// The fixed colours of the vision sheet (it is drawn on its own dark background).
namespace colours {
inline constexpr std::uint32_t kSheetBackground = 0xFF1A1A24;
inline constexpr std::uint32_t kAmber = 0xFFFFC107;
inline constexpr std::uint32_t kCyan = 0xFF18FFFF;
inline constexpr std::uint32_t kOrange = 0xFFFF9800;
inline constexpr std::uint32_t kRed = 0xFFFF5252;
inline constexpr std::uint32_t kGreen = 0xFF69F0AE;
inline constexpr std::uint32_t kGrey = 0xFFB0B0B8;
inline constexpr std::uint32_t kFaintText = 0x8AFFFFFF;
inline constexpr std::uint32_t kFaintFill = 0x14FFFFFF;
inline constexpr std::uint32_t kFaintBorder = 0x26FFFFFF;
inline constexpr std::uint32_t kDeepPurple = 0xFF5E35B1;
inline constexpr std::uint32_t kLightPurple = 0xFFB39DDB;
inline constexpr std::uint32_t kLightBlue = 0xFF81D4FA;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;
}  // namespace colours

QColor argb(std::uint32_t value);
QString qs(const std::string& text);

// A plain-text label (outside texts are never rich text).
QLabel* plainLabel(const QString& text, QWidget* parent, std::uint32_t colour = colours::kWhite, int pixelSize = 0,
                   bool bold = false, bool wrap = false);
void setLabelColour(QLabel* label, std::uint32_t colour);
QLabel* iconLabel(const QString& icon, int size, std::uint32_t colour, QWidget* parent);

// One line of text cut with an ellipsis when it does not fit.
class ElidedLabel : public QWidget {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return _text; }
  void setColour(const QColor& colour);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  QColor _colour = Qt::white;
};

// A source choice: icon and label in a rounded box, purple while selected.
class SourceButton : public QPushButton {
 public:
  SourceButton(const QString& label, const QString& icon, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return _selected; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
  QString _icon;
  bool _selected = false;
};

// A preset choice: a centred label, amber while selected.
class PresetButton : public QPushButton {
 public:
  explicit PresetButton(const QString& label, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return _selected; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
  bool _selected = false;
};

// An on/off switch: a track with a knob.
class SwitchBox : public QCheckBox {
 public:
  explicit SwitchBox(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  bool hitButton(const QPoint& pos) const override;
  void paintEvent(QPaintEvent* event) override;
};

// A dense row: the title and a switch at its right.
class SwitchRow : public QWidget {
 public:
  SwitchRow(const QString& title, std::function<void(bool)> changed, QWidget* parent = nullptr);
  void setValue(bool value);
  QCheckBox* box() const { return _box; }

 private:
  QCheckBox* _box;
};

// A collapsible section with a bold title in its accent colour, collapsed at first.
class CalibSection : public QWidget {
 public:
  CalibSection(const QString& title, std::uint32_t accent, QWidget* parent = nullptr);
  QVBoxLayout* content() const { return _contentLayout; }
  void setExpanded(bool expanded);
  bool expanded() const { return _expanded; }
  QToolButton* header() const { return _header; }

 private:
  void updateHeader();
  QToolButton* _header;
  QWidget* _body;
  QVBoxLayout* _contentLayout;
  std::uint32_t _accent;
  QString _title;
  bool _expanded = false;
};

// A titled slider over a range with a number of divisions; the title shows the formatted
// value.
class LinhaPlumaSlider : public QWidget {
 public:
  LinhaPlumaSlider(double minimum, double maximum, int divisions, std::function<void(double)> changed,
                   QWidget* parent = nullptr);
  void setTexts(const QString& title, const QString& help, const QString& valueText);
  void setValue(double value);
  QSlider* slider() const { return _slider; }
  double valueAt(int position) const;

 private:
  double _minimum;
  double _maximum;
  int _divisions;
  QLabel* _title;
  QLabel* _help;
  QSlider* _slider;
  QString _titleText;
  QString _valueText;
  bool _updating = false;
};

// Draws a landmark snapshot (points in 0..1) with its bones into `box` in `colour`.
void paintLandmarkSnapshot(QPainter& p, const QRectF& box, const std::vector<std::vector<double>>& snapshot,
                           const QColor& colour);

// Draws a pose's landmark snapshot as a small hand skeleton.
class MiniSnapshotPainter : public QWidget {
 public:
  explicit MiniSnapshotPainter(QWidget* parent = nullptr);
  void setSnapshot(const std::vector<std::vector<double>>& snapshot, const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::vector<double>> _snapshot;
  QColor _colour = Qt::white;
};

// A round icon button with a tooltip (the camera panel's and the pages' buttons).
QToolButton* iconButton(const QString& objectName, const QString& icon, const QString& tooltip, QWidget* parent,
                        int size = 36);
void setButtonIcon(QToolButton* button, const QString& icon, std::uint32_t colour = colours::kWhite,
                   std::uint32_t background = 0x8C000000);

}  // namespace corvane::vision_views
