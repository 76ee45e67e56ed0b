#include "launcher/engine.h"

#include <QFileInfo>
#include <QLibrary>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/qt/qt_key_input.h"

namespace corvane::launcher {

RootViewSlot::RootViewSlot() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setAutoFillBackground(false);
}

void RootViewSlot::setView(QWidget* view) {
  if (view == _view) return;
  if (_view) {
    layout()->removeWidget(_view);
    _view->deleteLater();
  }
  _view = view;
  if (_view) {
    layout()->addWidget(_view);
    _view->show();
  }
  update();
}

void RootViewSlot::deleteViewNow() {
  QWidget* view = _view;
  _view = nullptr;
  if (view) {
    layout()->removeWidget(view);
    delete view;
  }
}

void RootViewSlot::addNextFrameCallback(std::function<void()> fn) {
  _nextFrame.push_back(std::move(fn));
  update();
}

void RootViewSlot::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (_nextFrame.empty()) return;
  auto callbacks = std::move(_nextFrame);
  _nextFrame.clear();
  // After this paint has reached the screen, not inside it.
  QTimer::singleShot(0, this, [callbacks = std::move(callbacks)] {
    for (auto& fn : callbacks) fn();
  });
}

std::unique_ptr<Engine> Engine::create(const EngineProject& project, RootViewSlot* slot, std::string* error) {
  // We run on the system's ICU through Qt and the build ships no data file, so a missing one
  // is the normal case and says nothing. One that an install put there must be readable.
  const QFileInfo icuData(QString::fromStdString(project.icuDataPath));
  if (!project.icuDataPath.empty() && icuData.exists() && !(icuData.isFile() && icuData.isReadable())) {
    std::fprintf(stderr, "corvane8: ICU data file at %s cannot be read (using the system's)\n",
                 project.icuDataPath.c_str());
  }
  auto library = std::make_unique<QLibrary>(QString::fromStdString(project.appLibraryPath));
  library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!library->load()) {
    if (error) *error = "cannot load " + project.appLibraryPath + ": " + library->errorString().toStdString();
    return nullptr;
  }
  const std::string symbol = project.entrypointName.empty() ? CORVANE_APP_ENTRY_SYMBOL : project.entrypointName;
  auto entry = reinterpret_cast<AppEntryFn>(library->resolve(symbol.c_str()));
  if (!entry) {
    if (error) *error = "no entry point " + symbol + " in " + project.appLibraryPath;
    library->unload();
    return nullptr;
  }
  return std::unique_ptr<Engine>(new Engine(project, slot, std::move(library), entry));
}

Engine::Engine(EngineProject project, RootViewSlot* slot, std::unique_ptr<QLibrary> library, AppEntryFn entry)
    : _project(std::move(project)), _slot(slot), _library(std::move(library)), _entry(entry) {
  _plugins.setAssetsPath(_project.assetsPath);
  QTimer::singleShot(0, _slot, [this] { run(); });
}

Engine::~Engine() {
  // The application's views come from the library's code, and they stop what they run
  // (sounds, sockets) through the plug-ins: they go now, while the plug-ins are still here,
  // and then the application lets go of the rest.
  if (_slot) _slot->deleteViewNow();
  if (auto shutdown = std::move(_shutdown)) shutdown();
  // The library stays mapped: objects it created (static singletons, queued events) may
  // still run code from it until the process ends.
}

void Engine::run() {
  if (_ran) return;
  _ran = true;
  std::vector<const char*> argv;
  argv.reserve(_project.entrypointArguments.size());
  for (const auto& a : _project.entrypointArguments) argv.push_back(a.c_str());
  const int rc = _entry(this, argv.data(), static_cast<int>(argv.size()));
  if (rc != 0) std::fprintf(stderr, "corvane8: the application's entry returned %d\n", rc);
}

void Engine::reloadSystemFonts() {
  if (_fontsChanged) _fontsChanged();
}

void Engine::setRootView(QWidget* view) { _slot->setView(view); }
QWidget* Engine::rootView() const { return _slot->view(); }
void Engine::addNextFrameCallback(std::function<void()> fn) { _slot->addNextFrameCallback(std::move(fn)); }

EngineViewController::EngineViewController(const EngineProject& project, int width, int height)
    : _view(new RootViewSlot()) {
  _view->resize(width, height);
  _engine = Engine::create(project, _view.data(), &_error);
}

EngineViewController::~EngineViewController() {
  _engine.reset();
  delete _view;
}

std::optional<bool> EngineViewController::handleTopLevelEvent(QEvent* event) {
  // Keys reach the application's handler before its widgets, so a GO key works whatever
  // widget has the focus; the handler decides what a text field or a dialog keeps.
  if (!event || !_engine || !_engine->keyPressHandler()) return std::nullopt;
  auto press = keyPressOf(*event, _view ? _view->window() : nullptr);
  if (!press) return std::nullopt;
  if (_engine->keyPressHandler()(*press)) return true;
  return std::nullopt;
}

void EngineViewController::forceRedraw() { _view->update(); }

}  // namespace corvane::launcher
