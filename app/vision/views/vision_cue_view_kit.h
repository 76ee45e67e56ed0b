#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/vision/cue_screen_hand_detection.h"
#include "app/vision/vision_samples.h"

class QVariantAnimation;

namespace corvane::vision_cue_view {

inline QColor white(int alpha) { return QColor(255, 255, 255, alpha); }
inline const QColor kErrorRed{0xEF, 0x53, 0x50};
inline const char* kShowHandText = "Mostre a mão para a câmera";

// A rounded, faint pill with an icon and a text; the text is plain.
class Pill final : public QWidget {
 public:
  Pill(const QString& iconName, QWidget* parent = nullptr);
  // The whole text; a pill narrower than it ends it with an ellipsis and shows it whole as
  // its tooltip.
  void setText(const QString& text);
  QString text() const { return _full; }
  QString shownText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QLabel* _text;
  QString _full;
};

// The frame-rate pill: the rate rounded to a whole number and " FPS"; hidden while the rate
// is not above 0.
class FrameRatePill final : public QLabel {
 public:
  explicit FrameRatePill(QWidget* parent = nullptr);
  void setRate(double rate);
};

// The full-page hand layer: the detected hand's landmarks and connections, turned and
// mirrored as the display settings say; with no sample, a faint raised hand above "Mostre a
// mão para a câmera". Lets touches through.
class HandLayer final : public QWidget {
 public:
  explicit HandLayer(QWidget* parent = nullptr);
  void setSample(const std::optional<CorvaneHandPose>& sample, const HandLayerSettings& settings);
  bool hasSample() const { return _sample.has_value(); }
  // A page that already asks for the hand in its own column draws no second request.
  void setPlaceholderShown(bool shown) { _placeholder = shown; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<CorvaneHandPose> _sample;
  HandLayerSettings _settings;
  bool _placeholder = true;
};

// A turning arc: the circular progress indicator.
class Spinner final : public QWidget {
 public:
  explicit Spinner(int size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _phase = 0;
  QVariantAnimation* _animation;
};

// A centred, faint hint near the bottom of a page.
QLabel* makeBottomHint(const QString& text, QWidget* parent);
// A label for a text from outside (names, error texts): always plain.
QLabel* makePlainLabel(const QString& text, QWidget* parent);
// A Material icon as a label.
QLabel* makeIconLabel(const QString& name, int size, const QColor& colour, QWidget* parent);

}  // namespace corvane::vision_cue_view
