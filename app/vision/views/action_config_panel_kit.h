#pragma once

// The layout pieces the pose action panels share.
#include <QColor>
#include <QHBoxLayout>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>

#include "app/vision/views/vision_panel_kit.h"

namespace corvane::action_panel_kit {

using namespace vision_kit;

// A panel is its frame and nothing else, so the parent places one widget.
inline ConfigContainer* framePanel(QWidget* panel, const QString& title, const QString& icon, std::uint32_t accent) {
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* frame = new ConfigContainer(title, icon, argb(accent), panel);
  layout->addWidget(frame);
  // The frame keeps its own height when the parent offers more.
  layout->addStretch(1);
  return frame;
}

inline QWidget* row(QWidget* parent, QHBoxLayout** layoutOut = nullptr) {
  auto* w = new QWidget(parent);
  auto* layout = new QHBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  if (layoutOut) *layoutOut = layout;
  return w;
}

inline QWidget* column(QWidget* parent, QVBoxLayout** layoutOut) {
  auto* w = new QWidget(parent);
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  *layoutOut = layout;
  return w;
}

inline QColor dimText() { return darkTheme() ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x61, 0x61, 0x61); }

}  // namespace corvane::action_panel_kit
