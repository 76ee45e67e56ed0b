#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include "app/texts/app_localizations.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/widget_test_env.h"

namespace corvane {

// A stand-in home screen at the window's default size, and the preference store the sheets use.
struct ViewsFixture : ::testing::Test {
  bool appReady = (test::ensureWidgetApplication(), true);
  MemoryPreferenceStore prefs;
  QWidget host;
  Language language = Language::en;

  ViewsFixture() {
    host.setObjectName("standInHome");
    host.setStyleSheet("QWidget#standInHome { background: #101018; }");
    host.resize(1280, 720);
    host.show();
  }
  ~ViewsFixture() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->close();
    test::processEventsFor(5);
  }

  // Deletes the screens laid over the host now, while what they were given still lives.
  void dropScreens() {
    for (QWidget* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) delete d;
  }

  template <typename T>
  static T* find(QWidget* root, const char* name) {
    return root ? root->findChild<T*>(name) : nullptr;
  }
  // The visible dialog of that name.
  static QDialog* openDialog(const char* name) {
    test::processEventsFor(5);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == name && d->isVisible()) return d;
    return nullptr;
  }
};

}  // namespace corvane
