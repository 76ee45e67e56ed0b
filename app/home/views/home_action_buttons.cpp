#include "app/home/views/home_action_buttons.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/shell/views/material_icon.h"

namespace corvane {

namespace {

QString buttonStyle(const char* background, const char* pressed, int weight) {
  return QString(
             "QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
             " font-size: 18px; font-weight: %3; padding: 0 12px; }"
             "QPushButton:pressed { background: %2; }"
             "QPushButton:focus { outline: none; border: 2px solid rgba(255,255,255,0.55); }")
      .arg(background, pressed)
      .arg(weight);
}

}  // namespace

HomeActionButtons::HomeActionButtons(Callbacks callbacks, int height, int sideMargin, QWidget* parent)
    : QWidget(parent), _callbacks(std::move(callbacks)), _height(height) {
  setObjectName("homeActionButtons");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(sideMargin, 0, sideMargin, 0);
  row->setSpacing(12);

  _go = new QPushButton(QStringLiteral("GO"), this);
  _go->setObjectName("homeGoButton");
  _go->setAccessibleName(QStringLiteral("GO"));
  _go->setIcon(materialIcon("play_arrow", 26, Qt::white));
  _go->setIconSize(QSize(26, 26));
  _go->setStyleSheet(buttonStyle("#2E7D32", "#1B5E20", 900));
  _go->setCursor(Qt::PointingHandCursor);

  _stop = new QPushButton(QStringLiteral("STOP"), this);
  _stop->setObjectName("homeStopButton");
  _stop->setAccessibleName(QStringLiteral("STOP"));
  _stop->setStyleSheet(buttonStyle("#E85D4B", "#C0392B", 700));
  _stop->setCursor(Qt::PointingHandCursor);

  for (QPushButton* b : {_go, _stop}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // GO and STOP have their own keys; a focused button would take Space as a second GO.
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b, 1);
  }
  setButtonHeight(height);

  // The press and release callbacks are kept for callers that want them; GO itself waits for
  // the completed click, so a press that slides off the button runs nothing.
  connect(_go, &QPushButton::clicked, this, [this] {
    if (_callbacks.onGo) _callbacks.onGo();
  });
  connect(_stop, &QPushButton::clicked, this, [this] {
    if (_callbacks.onStop) _callbacks.onStop();
  });
}

void HomeActionButtons::setButtonHeight(int height) {
  _height = std::max(24, height);
  _go->setFixedHeight(_height);
  _stop->setFixedHeight(_height);
  setFixedHeight(_height);
}

}  // namespace corvane
