#pragma once

// The application's window as the launcher opens it, in this process: data/app.so with the
// real plug-ins, at 1280×720 at (10, 10), and what a test or a benchmark looks for on it.
#include <QAbstractItemView>
#include <QApplication>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

#include "base/loop.h"
#include "launcher/engine_window.h"
#include "launcher/launcher_core.h"
#include "platform/platform_plugins.h"

namespace corvane::apptest {

template <typename T>
T* findNamed(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* found = top->findChild<T*>(QString::fromLatin1(name))) return found;
  }
  return nullptr;
}

// The home screen is up with the show's cues: its GO button shows and its list has rows.
inline bool homeScreenShowsItsCues() {
  auto* go = findNamed<QWidget>("homeGoButton");
  auto* list = findNamed<QAbstractItemView>("cueListView");
  return go && go->isVisible() && list && list->model() && list->model()->rowCount() > 0;
}

// Created and shown; null, with the reason in `error`, when it could not start.
inline std::unique_ptr<launcher::EngineWindow> openApplicationWindow(const std::string& dataFolder, Loop& loop,
                                                                     std::string* error) {
  auto window = std::make_unique<launcher::EngineWindow>(launcher::buildEngineProject(dataFolder, {}),
                                                         platformPluginEntries(), loop, &registerPlatformServices);
  if (!window->create("Corvane", {10, 10}, {1280, 720})) {
    if (error) *error = window->startError();
    return nullptr;
  }
  window->showNormalWindow();
  return window;
}

}  // namespace corvane::apptest
