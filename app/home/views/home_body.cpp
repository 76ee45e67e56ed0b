/*
 * Places the ready-made parts of the home page below the app bar and draws the line between the
 * two wide panes. State changes, resizes and refreshLayout() all end in relayout(), which shows
 * the loading mark alone or picks a layout from the body's size and hands over to layoutCompact()
 * or layoutWide(). Each part may be null and is then left out. The layout methods also set
 * _dividerX, which paintEvent() reads.
 */
#include "app/home/views/home_body.h"

#include <QPainter>
#include <cmath>

#include "app/home/views/sticky_add_button.h"
#include "app/home/views/docked_cue_player.h"
#include "app/home/views/home_action_buttons.h"
#include "app/home/views/home_bottom_bar.h"
#include "app/home/views/info_strip.h"
#include "app/home/views/keyboard_focus.h"
#include "app/home/views/home_volume_slider.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"

namespace corvane {

namespace {

constexpr int kStripHeight = 44;
constexpr int kAddBarHeight = 56;
constexpr int kPlayerHeight = 90;
constexpr int kControlRowHeight = 44;
constexpr int kGap = 10;
constexpr int kPad = 12;

// Rounds to the nearest pixel: 66 at a scale of 0.75 is 49.5 and becomes 50.
int scaled(int value, double scale) {
  return static_cast<int>(std::lround(value * scale));
}

}  // namespace

PresentationToggle::PresentationToggle(std::function<void()> onToggle, QWidget* parent) : QToolButton(parent) {
  setObjectName("homePresentationToggle");
  setUpRoundToggle(this, 40, 24, std::move(onToggle));
  setOn(false);
}

void PresentationToggle::setOn(bool on) {
  // _rendered lets the constructor's setOn(false) through, although _on is false already; without
  // it the button would start with no icon.
  if (_rendered && on == _on) return;
  _rendered = true;
  _on = on;
  setIcon(materialIcon(on ? "zoom_in_map" : "zoom_out_map", 24, roundToggleIconColour(on)));
  const QString tip = on ? QStringLiteral("Voltar à lista") : QStringLiteral("Modo de apresentação (células ampliadas)");
  setToolTip(tip);
  setAccessibleName(tip);
}

HomeBody::HomeBody(Parts parts, QWidget* parent) : QWidget(parent), _p(parts) {
  setObjectName("homeBody");
  for (QWidget* w : std::initializer_list<QWidget*>{_p.loadingMark, _p.strip, _p.cueArea, _p.addBar, _p.player,
                                                    _p.compactVolume, _p.wideButtons, _p.wideLock,
                                                    _p.presentationToggle, _p.bottomBar}) {
    if (w) w->setParent(this);
  }
  // onLayoutChanged cannot be set yet, so this first choice is not reported; layoutShown() gives
  // it. _stateShown stays false, so the first setState() is applied even if it equals the
  // defaults.
  relayout();
}

void HomeBody::setState(const State& state) {
  // Every rebuild of the page comes through here: laying out again repaints the whole body,
  // the cue list included.
  if (_stateShown && state == _state) return;
  _stateShown = true;
  _state = state;
  if (_p.addBar) _p.addBar->setEnabled(!state.screenLock);
  relayout();
}

void HomeBody::resizeEvent(QResizeEvent*) {
  relayout();
}

void HomeBody::relayout() {
  auto show = [](QWidget* w, bool on) {
    if (w) w->setVisible(on);
  };
  if (_state.loading) {
    for (QWidget* w : std::initializer_list<QWidget*>{_p.strip, _p.cueArea, _p.addBar, _p.player, _p.compactVolume,
                                                      _p.wideButtons, _p.wideLock, _p.presentationToggle,
                                                      _p.bottomBar}) {
      show(w, false);
    }
    _dividerX = -1;
    if (_p.loadingMark) {
      _p.loadingMark->show();
      const QSize s = _p.loadingMark->sizeHint();
      _p.loadingMark->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    }
    update();
    return;
  }
  show(_p.loadingMark, false);
  const HomeBodyLayout next = chooseBodyLayout(width(), height());
  // The first layout counts as a change even when it equals the initial value of _layout. Loading
  // returns before this point, so it neither picks nor reports a layout.
  const bool changed = !_layoutKnown || next != _layout;
  _layout = next;
  _layoutKnown = true;
  if (_layout == HomeBodyLayout::wide) {
    layoutWide();
  } else {
    layoutCompact();
  }
  update();
  // Called last, with the parts placed and _layout stored: a handler that calls refreshLayout()
  // finds the layout unchanged and is not called again.
  if (changed && onLayoutChanged) onLayoutChanged(_layout);
}

void HomeBody::layoutCompact() {
  _scale = 1;
  _dividerX = -1;
  for (QWidget* w : std::initializer_list<QWidget*>{_p.compactVolume, _p.wideButtons, _p.wideLock,
                                                    _p.presentationToggle}) {
    if (w) w->hide();
  }
  const int w = width();
  int top = 0;
  if (_p.strip) {
    _p.strip->show();
    _p.strip->setGeometry(0, 0, w, kStripHeight);
    top = kStripHeight;
  }
  // The parts are stacked from the bottom up and the cue area gets what is left. At a height of
  // 700 with a 140-pixel bottom bar, the bar starts at 560, the player at 466 and the add bar at
  // 406, leaving the cue area 44 to 406.
  int bottom = height();
  if (_p.bottomBar) {
    _p.bottomBar->show();
    const int h = _p.bottomBar->sizeHint().height();
    _p.bottomBar->setGeometry(0, bottom - h, w, h);
    bottom -= h;
  }
  if (_p.player) {
    _p.player->show();
    _p.player->setGeometry(8, bottom - kPlayerHeight - 4, w - 16, kPlayerHeight);
    bottom -= kPlayerHeight + 8;
  }
  if (_p.addBar) {
    _p.addBar->show();
    _p.addBar->setGeometry(0, bottom - kAddBarHeight, w, kAddBarHeight);
    bottom -= kAddBarHeight;
  }
  if (_p.cueArea) {
    _p.cueArea->show();
    _p.cueArea->setGeometry(0, top, w, std::max(0, bottom - top));
  }
}

void HomeBody::layoutWide() {
  if (_p.strip) _p.strip->hide();
  if (_p.bottomBar) _p.bottomBar->hide();
  const bool presenting = _state.presentationMode;
  const PaneShares shares = paneShares(presenting);
  const int w = width();
  const int h = height();
  // Multiplying before dividing keeps the integer share exact to the pixel: shares of 3 and 2 in a
  // width of 1000 would give 600.
  const int left = w * shares.left / (shares.left + shares.right);
  _dividerX = left;

  const int cueBottom = presenting || !_p.addBar ? h : h - kAddBarHeight;
  if (_p.cueArea) {
    _p.cueArea->show();
    _p.cueArea->setGeometry(0, 0, left, cueBottom);
  }
  if (_p.addBar) {
    _p.addBar->setVisible(!presenting);
    if (!presenting) _p.addBar->setGeometry(0, cueBottom, left, kAddBarHeight);
  }

  // The control block, from the bottom of the right pane; it shrinks as a whole when the pane
  // is too short for it.
  const int x0 = left + 1 + kPad;
  // The pane loses one pixel to the divider and 12 of padding on each side: with w 1000 and left
  // 600, the block runs from 613 for 375 pixels and ends at 988.
  const int paneW = std::max(0, w - left - 1 - 2 * kPad);
  const bool withPlayer = !presenting && _p.player;
  // Unscaled this is 44 + 10 + 66 = 120, or 220 with the player. At a height of 600 and scale 1,
  // the 220 block starts at 368 and ends at 588, 12 above the edge.
  const int natural = kControlRowHeight + kGap + kWideGoHeight + (withPlayer ? kGap + kPlayerHeight : 0);
  _scale = controlBlockScale(natural + kPad, h);
  int y = h - kPad - scaled(natural, _scale);

  const int rowH = scaled(kControlRowHeight, _scale);
  // The row fills from the right: lock, then toggle, then the volume slider in what remains. While
  // presenting, the hidden lock takes no room and the toggle moves to the edge.
  int rowRight = x0 + paneW;
  if (_p.wideLock) {
    _p.wideLock->setVisible(!presenting);
    if (!presenting) {
      rowRight -= _p.wideLock->width();
      _p.wideLock->move(rowRight, y + (rowH - _p.wideLock->height()) / 2);
    }
  }
  if (_p.presentationToggle) {
    _p.presentationToggle->show();
    rowRight -= _p.presentationToggle->width() + 2;
    _p.presentationToggle->move(rowRight, y + (rowH - _p.presentationToggle->height()) / 2);
  }
  if (_p.compactVolume) {
    _p.compactVolume->show();
    const int vh = std::min(rowH, _p.compactVolume->height());
    _p.compactVolume->setGeometry(x0, y + (rowH - vh) / 2, std::max(0, rowRight - 6 - x0), vh);
  }
  y += rowH + scaled(kGap, _scale);
  if (_p.wideButtons) {
    _p.wideButtons->show();
    _p.wideButtons->setButtonHeight(scaled(kWideGoHeight, _scale));
    // The 8 extra pixels on each side match the default sideMargin of HomeActionButtons.
    _p.wideButtons->setGeometry(x0 - 8, y, paneW + 16, _p.wideButtons->buttonHeight());
    y += _p.wideButtons->buttonHeight() + scaled(kGap, _scale);
  }
  if (_p.player) {
    _p.player->setVisible(withPlayer);
    // The player does not go below 60 pixels: at a scale of 0.6 its 90 would come to 54.
    if (withPlayer) _p.player->setGeometry(x0, y, paneW, std::max(scaled(kPlayerHeight, _scale), 60));
  }
}

void HomeBody::paintEvent(QPaintEvent*) {
  if (_dividerX < 0) return;
  QPainter p(this);
  p.fillRect(QRect(_dividerX, 0, 1, height()), QColor(255, 255, 255, 26));
}

}  // namespace corvane
