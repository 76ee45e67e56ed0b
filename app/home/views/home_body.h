#pragma once

#include <QToolButton>
#include <QWidget>
#include <functional>

#include "app/home/home_frame_rules.h"

namespace corvane {

class DockedCuePlayer;
class HomeActionButtons;
class HomeBottomBar;
class HomeInfoStrip;
class HomeVolumeSlider;
class ScreenLockButton;
class StickyAddButton;

// The presentation-mode switch of the wide layout.
class PresentationToggle final : public QToolButton {
 public:
  explicit PresentationToggle(std::function<void()> onToggle, QWidget* parent = nullptr);
  void setOn(bool on);
  bool on() const { return _on; }

 private:
  bool _on = false;
  bool _rendered = false;
};

// Everything below the app bar, in one of two layouts chosen from its own size: a compact
// column (strip, cue views, add-cue bar, docked player, bottom bar) or a wide row (cue views and
// add-cue bar on the left, the control block on the right). While loading it is only the
// loading mark. It takes its parts ready-made and places them; it keeps no state of its own.
class HomeBody final : public QWidget {
 public:
  struct Parts {
    QWidget* loadingMark = nullptr;
    HomeInfoStrip* strip = nullptr;
    QWidget* cueArea = nullptr;
    StickyAddButton* addBar = nullptr;
    DockedCuePlayer* player = nullptr;
    HomeVolumeSlider* compactVolume = nullptr;
    HomeActionButtons* wideButtons = nullptr;
    ScreenLockButton* wideLock = nullptr;
    PresentationToggle* presentationToggle = nullptr;
    HomeBottomBar* bottomBar = nullptr;
  };
  struct State {
    bool loading = false;
    bool screenLock = false;
    bool presentationMode = false;
    bool operator==(const State&) const = default;
  };
  static constexpr int kWideGoHeight = 66;

  HomeBody(Parts parts, QWidget* parent = nullptr);

  // Nothing happens when the state is the one shown.
  void setState(const State& state);
  // Lays the parts out again (their sizes may have changed with the language).
  void refreshLayout() { relayout(); }
  HomeBodyLayout layoutShown() const { return _layout; }
  // The control block's scale in the wide layout (1 when it fits).
  double controlScale() const { return _scale; }
  // Tells the page which layout it chose (the cue area builds for portrait or landscape).
  std::function<void(HomeBodyLayout)> onLayoutChanged;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void relayout();
  void layoutCompact();
  void layoutWide();

  Parts _p;
  State _state;
  bool _stateShown = false;
  HomeBodyLayout _layout = HomeBodyLayout::compact;
  bool _layoutKnown = false;
  double _scale = 1;
  int _dividerX = -1;
};

}  // namespace corvane
