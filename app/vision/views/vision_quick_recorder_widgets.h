/*
 * Paints a live landmark view, a pulsing countdown or dot, a quality verdict card and the tiles
 * and section titles of a chooser. The page pushes values in through setSample, set, setReport and
 * setSelected; these store them and ask for a repaint, and paintEvent later draws from the stored
 * fields alone. The tiles and section titles are QAbstractButtons, so clicks, keyboard use and
 * focus come from Qt and only their look is written here. The using directive after recorder_kit
 * opens its short names to the whole corvane namespace, so they are visible in any source that
 * includes this header.
 */
#pragma once

// The quick recorder's own widgets and the colours and pieces its page is drawn with; read
// only by the recorder's page (vision_quick_recorder.cpp and vision_quick_recorder_pages.cpp).
#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <utility>

#include "app/shell/views/material_icon.h"
#include "app/vision/pose_features.h"
#include "app/vision/views/vision_quick_recorder.h"

namespace corvane {

namespace recorder_kit {

inline const QColor kWhite(255, 255, 255);
// White at alpha 150 of 255, about 59 percent, so it takes on some of whatever it is drawn over.
inline const QColor kFaint(255, 255, 255, 150);
inline const QColor kGrey(0x9E, 0x9E, 0x9E);
inline const QColor kPageBlack(0, 0, 0);
inline const QColor kRecordRed = QColor::fromRgba(kRecorderRed);
inline const QColor kFrameOrange = QColor::fromRgba(kRecorderOrange);

// Reads the number as 0xAARRGGBB and keeps its alpha, which the plain QColor(QRgb) constructor
// would drop. A value with a zero top byte therefore comes out fully transparent.
inline QColor argb(std::uint32_t c) { return QColor::fromRgba(c); }

// Style sheets read eight hex digits with alpha first, which is the order HexArgb writes. kFaint,
// for example, becomes #96ffffff, since 150 is 0x96.
inline QString css(const QColor& c) { return c.name(QColor::HexArgb); }

inline QLabel* plainLabel(const QString& text, QWidget* parent, int px = 14, bool bold = false, QColor colour = kWhite) {
  auto* l = new QLabel(parent);
  // Set before the text so that markup characters in a message are shown as typed and not parsed
  // as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setBold(bold);
  l->setFont(f);
  // The colour goes into the palette and not into a style sheet, so a caller can change it later
  // through the palette, as RecorderQualityCard::setReport does.
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  return l;
}

inline QLabel* iconLabel(const QString& name, int size, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(parent);
  // The pixmap is rendered at the parent's pixel ratio to stay sharp on scaled screens; without a
  // parent the ratio is taken as 1.
  l->setPixmap(materialIconPixmap(name, size, colour, parent ? parent->devicePixelRatioF() : 1.0));
  l->setFixedSize(size, size);
  return l;
}

inline QString filledButtonStyle(const QColor& fill) {
  // The fill is the only placeholder, and css() carries its alpha into the sheet, so a translucent
  // fill stays translucent.
  return QString(
             "QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 10px 18px; "
             "font-weight: bold; font-size: 14px; } QPushButton:focus { border: 2px solid white; }")
      .arg(css(fill));
}

inline QString outlineButtonStyle() {
  return "QPushButton { background: transparent; color: white; border: 1px solid #80ffffff; border-radius: 8px; "
         "padding: 10px 18px; font-size: 14px; } QPushButton:focus { border: 2px solid white; }";
}

// Pairs of landmark indices drawn as lines: the wrist to each finger, and along the fingers.
inline constexpr std::pair<int, int> kHandBones[] = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {0, 5},   {5, 6},   {6, 7},
                                          {7, 8},   {5, 9},   {9, 10},  {10, 11}, {11, 12}, {9, 13},  {13, 14},
                                          {14, 15}, {15, 16}, {13, 17}, {0, 17},  {17, 18}, {18, 19}, {19, 20}};

}  // namespace recorder_kit

using namespace recorder_kit;

// The camera's last sample inside a rounded frame, or a hint while there is none.
class RecorderLiveBox final : public QWidget {
 public:
  RecorderLiveBox(QColor frame, QWidget* parent) : QWidget(parent), _frame(frame) {
    setMinimumSize(280, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }
  // Replaces the points with those of the pose that matches the source; the other argument is
  // ignored even when it holds a value. A missing pose leaves the list empty, which makes
  // paintEvent show the hint.
  void setSample(PoseSource source, const std::optional<CorvaneHandPose>& hand,
                 const std::optional<CorvanePose>& body) {
    _source = source;
    _points.clear();
    // Any source other than body is treated as a hand, both for the choice of pose and for the
    // hint.
    _isHand = source != PoseSource::body;
    if (_isHand && hand) {
      for (const auto& l : hand->landmarks) _points.emplace_back(l.x, l.y);
    } else if (!_isHand && body) {
      for (const auto& l : body->landmarks) _points.emplace_back(l.x, l.y);
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is 3 wide and centred on the path, so an inset of 1.5 keeps its outer half inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(_frame, 3));
    p.setBrush(QColor(18, 18, 18));
    p.drawRoundedRect(r, 16, 16);
    if (_points.empty()) {
      // The icon runs from 44 above the centre to 12 below it, which leaves a gap of 6 before the
      // text that starts 18 below.
      const QRectF iconRect(r.center().x() - 28, r.center().y() - 44, 56, 56);
      paintMaterialIcon(p, iconRect, _isHand ? "back_hand" : "accessibility_new", kFaint);
      QFont f = font();
      f.setPixelSize(15);
      p.setFont(f);
      p.setPen(kFaint);
      p.drawText(QRectF(r.left(), r.center().y() + 18, r.width(), 24), Qt::AlignCenter,
                 _isHand ? QStringLiteral("Mostre a mão") : QStringLiteral("Posicione o corpo"));
      return;
    }
    const QRectF area = r.adjusted(12, 12, -12, -12);
    // Landmark coordinates are taken as fractions of the area. In a 280 by 200 box the area starts
    // at 13.5, 13.5 and measures 253 by 173, so the point (0.5, 0.5) lands at (140, 100). Each
    // axis is scaled on its own, so the figure stretches with the box, and a fraction outside 0 to
    // 1 is drawn outside the area.
    auto at = [&](std::size_t i) {
      return QPointF(area.left() + _points[i].first * area.width(), area.top() + _points[i].second * area.height());
    };
    const QColor bone(0x69, 0xF0, 0xAE);
    // kHandBones refers to indices up to 20, so with fewer than 21 points at() would read past the
    // end of the vector. A body pose gets dots without lines.
    if (_isHand && _points.size() >= 21) {
      p.setPen(QPen(bone, 3, Qt::SolidLine, Qt::RoundCap));
      for (auto [a, b] : kHandBones) p.drawLine(at(static_cast<std::size_t>(a)), at(static_cast<std::size_t>(b)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    // Drawn after the bones so that the dots cover the line ends.
    for (std::size_t i = 0; i < _points.size(); ++i) p.drawEllipse(at(i), 4, 4);
  }

 private:
  QColor _frame;
  PoseSource _source = PoseSource::hand;
  bool _isHand = true;
  // Pairs of x and y as fractions of the drawing area; empty means there is nothing to show but
  // the hint.
  std::vector<std::pair<double, double>> _points;
};

// The countdown circle (a number) or the record dot (none), following the pulse.
class RecorderPulseWidget final : public QWidget {
 public:
  RecorderPulseWidget(bool circle, QWidget* parent) : QWidget(parent), _circle(circle) {
    // The circle needs room for its widest pulse: 64 * 1.15 is a radius of 73.6, plus 2 for half
    // the pen, which fits in the 85 available. The dot's radius of 9 fits in 11.
    setFixedSize(circle ? 170 : 22, circle ? 170 : 22);
  }
  // The dot form uses only the pulse; the colour and the number matter to the circle alone.
  void set(QColor colour, int number, double pulse) {
    _colour = colour;
    _number = number;
    _pulse = pulse;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    if (!_circle) {
      QColor dot = kRecordRed;
      // The pulse is expected between 0 and 1, giving an alpha from 0.4 to 1.0, so the dot dims
      // but does not vanish. A pulse above 1 would leave the range that setAlphaF accepts.
      dot.setAlphaF(0.4 + 0.6 * _pulse);
      p.setPen(Qt::NoPen);
      p.setBrush(dot);
      p.drawEllipse(c, 9, 9);
      return;
    }
    // Size and fill grow together: at a pulse of 0.5 the radius is 68.8 and the fill's alpha
    // 0.425.
    const double radius = 64 * (1 + 0.15 * _pulse);
    QColor fill = _colour;
    fill.setAlphaF(0.25 + 0.35 * _pulse);
    p.setPen(QPen(_colour, 4));
    p.setBrush(fill);
    p.drawEllipse(c, radius, radius);
    QFont f = font();
    f.setPixelSize(72);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kWhite);
    p.drawText(rect(), Qt::AlignCenter, QString::number(_number));
  }

 private:
  bool _circle;
  QColor _colour = kWhite;
  int _number = 3;
  double _pulse = 0;
};

// The verdict on a hand recording.
class RecorderQualityCard final : public QWidget {
 public:
  explicit RecorderQualityCard(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(12);
    _icon = new QLabel(this);
    _icon->setFixedSize(26, 26);
    layout->addWidget(_icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    // The texts start empty and stay so until the first setReport.
    _label = plainLabel({}, this, 15, true);
    _message = plainLabel({}, this, 13);
    _line = plainLabel({}, this, 12, false, kFaint);
    _label->setObjectName("recorderQualityLabel");
    column->addWidget(_label);
    column->addWidget(_message);
    column->addWidget(_line);
    layout->addLayout(column, 1);
  }
  // The verdict's one colour tints the icon, the label, the message and, through _colour, the
  // card's fill and border. The figures in _line keep their faint white.
  void setReport(const PoseRecordingQualityReport& report) {
    const auto verdict = recordingQualityVerdict(report);
    _colour = argb(verdict.color);
    _icon->setPixmap(materialIconPixmap("tune", 24, _colour, devicePixelRatioF()));
    _label->setText(QString::fromStdString(verdict.label));
    _message->setText(QString::fromStdString(verdict.message));
    _line->setText(QString::fromStdString(recordingQualityLine(report)));
    for (QLabel* l : {_label, _message}) {
      // palette() gives read-only access, so the palette is copied, changed and set again.
      QPalette pal = l->palette();
      pal.setColor(QPalette::WindowText, _colour);
      l->setPalette(pal);
    }
    update();
  }

 protected:
  // Only the rounded background is painted here; the labels are child widgets and draw themselves
  // on top of it.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _colour;
    fill.setAlphaF(0.12);
    QColor border = _colour;
    border.setAlphaF(0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }

 private:
  QLabel* _icon = nullptr;
  QLabel* _label = nullptr;
  QLabel* _message = nullptr;
  QLabel* _line = nullptr;
  // Used for the background if the card is painted before any report has arrived.
  QColor _colour = kFrameOrange;
};

// One tile of the action chooser.
class RecorderOptionTile final : public QAbstractButton {
 public:
  RecorderOptionTile(const QString& icon, const QString& label, const QString& description, QColor colour,
                     bool highlighted, QWidget* parent)
      : QAbstractButton(parent),
        _icon(icon),
        _description(description),
        _colour(colour),
        _highlighted(highlighted) {
    // The label becomes the button's own text, which paintEvent reads back through text(). The
    // description is also the tooltip, because a tile that is not highlighted does not paint it.
    setText(label);
    setToolTip(description);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(highlighted ? 86 : 60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Selection is separate from Qt's checked state: a click emits clicked() but does not select the
  // tile, so the owner has to call this on the tiles concerned.
  void setSelected(bool on) {
    if (_selected == on) return;
    _selected = on;
    update();
  }
  bool isSelected() const { return _selected; }
  QSize sizeHint() const override { return {200, _highlighted ? 86 : 60}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double fillA = 0.08, borderA = 0.25, width = 1;
    if (_highlighted) fillA = 0.13, borderA = 0.55;
    // The order decides which look wins: selected overrides highlighted, and focus afterwards
    // turns the border solid white while keeping the width chosen here.
    if (_selected) fillA = 0.18, borderA = 0.85, width = 1.6;
    QColor fill = _colour;
    fill.setAlphaF(fillA);
    QColor border = _colour;
    border.setAlphaF(borderA);
    if (hasFocus()) border = kWhite;
    p.setPen(QPen(border, width));
    p.setBrush(fill);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.drawRoundedRect(r, 12, 12);
    const int iconSize = _highlighted ? 28 : 22;
    paintMaterialIcon(p, QRectF(r.center().x() - iconSize / 2.0, r.top() + 6, iconSize, iconSize), _icon, _colour);
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kWhite);
    const double textTop = r.top() + 8 + iconSize;
    // A highlighted tile gives the label 20 pixels and the rest to the description. A plain tile
    // 60 high has its text top at 31 and its bottom at 59, so the label gets 26.
    const double labelHeight = _highlighted ? 20 : r.bottom() - textTop - 2;
    p.drawText(QRectF(r.left() + 6, textTop, r.width() - 12, labelHeight),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    if (_highlighted) {
      QFont small = font();
      small.setPixelSize(12);
      p.setFont(small);
      p.setPen(kFaint);
      p.drawText(QRectF(r.left() + 6, textTop + 20, r.width() - 12, r.bottom() - textTop - 20),
                 Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _description);
    }
  }

 private:
  QString _icon;
  QString _description;
  QColor _colour;
  bool _highlighted;
  bool _selected = false;
};

// The title of a collapsible section of the action chooser: its upper-case title in small
// spaced letters, a subtitle of at most two lines and the open/closed arrow.
class RecorderSectionHeader final : public QAbstractButton {
 public:
  RecorderSectionHeader(const QString& title, const QString& subtitle, QColor colour, QWidget* parent)
      : QAbstractButton(parent), _subtitle(subtitle), _colour(colour) {
    setText(title);
    setAccessibleName(title);
    // A click toggles the checked state, and checked stands for open. Only the arrow follows it
    // here; showing or hiding the section's content is up to whoever listens to the button.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(58);
  }
  QSize sizeHint() const override { return {300, 58}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
      p.setPen(QPen(kWhite, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    QFont title = font();
    title.setPixelSize(11);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    p.setFont(title);
    p.setPen(_colour);
    // The 40 pixels held back on the right keep the text clear of the arrow, which begins 28 from
    // the edge.
    p.drawText(QRectF(4, 6, width() - 40, 16), Qt::AlignLeft | Qt::AlignVCenter, text());
    QFont sub = font();
    sub.setPixelSize(12);
    p.setFont(sub);
    p.setPen(kFaint);
    // The height of 32 is what limits the subtitle to about two lines of 12 pixel text; what wraps
    // beyond it is cut off.
    p.drawText(QRectF(4, 24, width() - 40, 32), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _subtitle);
    paintMaterialIcon(p, QRectF(width() - 28, (height() - 22) / 2.0, 22, 22),
                      isChecked() ? "expand_less" : "expand_more", kFaint);
  }

 private:
  QString _subtitle;
  QColor _colour;
};

}  // namespace corvane
