/*
 * Builds the compact layout's transport panel and the round toggle buttons, whose set-up
 * PresentationToggle shares. A click on a toggle runs its callback and leaves the look alone; the
 * icon and tip change when the owner calls setLocked() or setOn().
 */
#include "app/home/views/home_bottom_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/home/views/home_action_buttons.h"
#include "app/home/views/keyboard_focus.h"
#include "app/home/views/home_volume_slider.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"

namespace corvane {

void setUpRoundToggle(QToolButton* button, int side, int iconSize, std::function<void()> onToggle) {
  button->setAutoRaise(true);
  button->setFixedSize(side, side);
  button->setIconSize(QSize(iconSize, iconSize));
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::TabFocus);
  // The 20-pixel radius makes a full circle of a 40-pixel button.
  button->setStyleSheet("QToolButton { border: none; border-radius: 20px; }"
                        "QToolButton:hover { background: rgba(255,255,255,0.08); }");
  // The callback lives in the connection, which ends with the button; an empty one makes the click
  // do nothing.
  QObject::connect(button, &QToolButton::clicked, button, [onToggle = std::move(onToggle)] {
    if (onToggle) onToggle();
  });
  takeKeyboardFocus(button, 20);
}

QColor roundToggleIconColour(bool on) {
  if (on) return QColor::fromRgba(0xFF48ACC0);
  QColor off = toQColor(AppTheme::current().colors.textPrimary);
  off.setAlphaF(0.7f);
  return off;
}

ScreenLockButton::ScreenLockButton(const QString& objectName, int iconSize, std::function<void()> onToggle,
                                   QWidget* parent)
    : QToolButton(parent), _iconSize(iconSize) {
  setObjectName(objectName);
  // The target leaves 8 pixels around the icon and is at least 40: a 24-pixel icon gives 40, a
  // 32-pixel one 48.
  setUpRoundToggle(this, std::max(40, iconSize + 16), iconSize, std::move(onToggle));
  setLocked(false);
}

void ScreenLockButton::setLocked(bool locked) {
  // Repeated calls skip making the icon again. The constructor's call passes because nothing has
  // been rendered yet.
  if (_rendered && locked == _locked) return;
  _rendered = true;
  _locked = locked;
  setIcon(materialIcon(locked ? "lock" : "lock_open", _iconSize, roundToggleIconColour(locked)));
  const auto texts = AppLocalizations::current();
  const QString tip = QString::fromStdString(locked ? texts->unlockTouches() : texts->lockScreenTouches());
  setToolTip(tip);
  setAccessibleName(tip);
}

void ScreenLockButton::refreshTexts() {
  // The lock state has not changed, so the flag is cleared to get past the early return.
  _rendered = false;
  setLocked(_locked);
}

HomeBottomBar::HomeBottomBar(HomeVolumeSlider* volume, HomeActionButtons* buttons, ScreenLockButton* lock,
                             QWidget* parent)
    : QWidget(parent) {
  setObjectName("homeBottomBar");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 12);
  column->setSpacing(10);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // All three parts are used unchecked and must not be null; they become children of the panel.
  volume->setParent(this);
  lock->setParent(this);
  // The stretch of 1 gives the slider all the width the lock button leaves.
  row->addWidget(volume, 1);
  row->addWidget(lock, 0, Qt::AlignVCenter);
  column->addLayout(row);
  buttons->setParent(this);
  column->addWidget(buttons);
}

void HomeBottomBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor surface = toQColor(AppTheme::current().colors.surface);
  surface.setAlphaF(0.9f);
  p.fillRect(rect(), surface);
}

}  // namespace corvane
