#pragma once

#include <QWidget>
#include <functional>

#include "app/home/views/cue_view_style.h"
#include "base/loop.h"

class QToolButton;
class QVariantAnimation;

namespace corvane {

class HomeInfoStrip;

// One labelled action of the app bar: the icon in a 62 x 60 target with its label along the
// bottom edge; the label fades in and out with the bar's label state. A right click (the
// desktop's long press) runs the long-press action when there is one.
class LabeledAppBarAction final : public QWidget {
 public:
  LabeledAppBarAction(const QString& objectName, QWidget* parent = nullptr);
  void setLook(const QString& icon, const QString& label, const QString& tooltip, bool highlighted,
               const QColor& accent = Qt::white);
  void setActions(std::function<void()> onTap, std::function<void()> onLongPress = {});
  void setLabelsVisible(bool visible, bool animate = true);
  double labelOpacity() const { return _labelOpacity; }
  const QString& icon() const { return _icon; }
  const QString& label() const { return _label; }
  // The label's lines and size as they are drawn.
  cue_style::FittedText labelLayout() const;
  void click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString _icon, _label;
  bool _highlighted = false;
  QColor _accent = Qt::white;
  std::function<void()> _onTap, _onLongPress;
  double _labelOpacity = 1;
  bool _down = false;
  QVariantAnimation* _fade;
};

// The brand mark of the portrait title: the word mark, turning into the symbol after a while;
// a click brings the word mark back for a while.
class HomeBrandMark final : public QWidget {
 public:
  explicit HomeBrandMark(QWidget* parent = nullptr);
  void setExpanded(bool expanded, bool animate = true);
  bool expanded() const { return _expanded; }
  std::function<void()> onTap;
  QSize sizeHint() const override { return {120, 34}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool _expanded = true;
  double _t = 1;  // 1 expanded, 0 collapsed
  QPixmap _wordMark, _symbol;
  QVariantAnimation* _animation;
};

// The home screen's top bar: settings on the left, the brand mark (or, in landscape, the
// compact information strip) as the title, and the labelled actions on the right. Labels show
// for 5 s after the bar appears and after each use, unless the screen is wide enough to keep
// them. Timers run on the loop.
class HomeAppBar final : public QWidget {
 public:
  struct Callbacks {
    std::function<void()> onOpenSettings;
    std::function<void()> onToggleGrid;
    std::function<void()> onOpenShowManager;
    std::function<void()> onToggleVisionLive;
    std::function<void()> onOpenVisionConfig;
  };
  struct State {
    bool showVisionButton = false;
    bool visionLive = false;
    bool gridMode = false;
    bool keepLabels = false;
    bool landscape = true;
    bool operator==(const State&) const = default;
  };
  static constexpr Millis kLabelsMs = 5000;
  static constexpr Millis kBrandMs = 5000;

  HomeAppBar(Loop& loop, Callbacks callbacks, HomeInfoStrip* compactStrip, QWidget* parent = nullptr);
  ~HomeAppBar() override;

  // Nothing happens when the state is the one shown.
  void setState(const State& state);
  // Sets the texts of the language in force (once built, and after each language change).
  void refreshTexts();
  bool labelsVisible() const { return _labelsVisible; }
  HomeBrandMark* brandMark() const { return _brand; }
  LabeledAppBarAction* gridToggle() const { return _grid; }
  LabeledAppBarAction* showManagerButton() const { return _manager; }
  LabeledAppBarAction* visionButton() const { return _vision; }
  QToolButton* settingsButton() const { return _settings; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void revealLabels(const std::function<void()>& action);
  void restartLabelTimer();
  void revealBrandOnce();
  void setLabelsVisible(bool visible);
  void layoutParts();

  Loop& _loop;
  Callbacks _callbacks;
  State _state;
  bool _stateShown = false;
  bool _labelsVisible = true;
  Timer _labelTimer, _brandTimer;
  QToolButton* _settings;
  HomeBrandMark* _brand;
  HomeInfoStrip* _strip;
  LabeledAppBarAction* _vision;
  LabeledAppBarAction* _grid;
  LabeledAppBarAction* _manager;
};

}  // namespace corvane
