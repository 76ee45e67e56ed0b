#include "app/main/home_controller_host.h"

#include "base/async.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace corvane {

namespace {

HomeLifecycle lifecycleOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return HomeLifecycle::resumed;
    case Qt::ApplicationInactive:
      return HomeLifecycle::inactive;
    case Qt::ApplicationHidden:
      return HomeLifecycle::hidden;
    case Qt::ApplicationSuspended:
      return HomeLifecycle::paused;
  }
  return HomeLifecycle::resumed;
}

Task<void> flushThen(CorvaneHomePageState* controller, Completer done) {
  Task<void> flushing = controller->closeAndFlush();
  co_await std::move(flushing);
  done.complete();
}

Task<void> releaseOnceGiven(Completer given, std::function<void()> release) {
  Task<void> settled = given.settled();
  co_await std::move(settled);
  release();
}

}  // namespace

HomeControllerHost::HomeControllerHost(QWidget* page, HomeDependencies deps, std::shared_ptr<void> keep, Hooks hooks)
    : QObject(page), _page(page), _loop(deps.loop), _keep(std::move(keep)), _hooks(std::move(hooks)) {
  _controller = std::make_unique<CorvaneHomePageState>(std::move(deps));
  if (_hooks.attached) _hooks.attached(*_controller);
  // On the application too: its Quit event is where every quit passes before the loop ends.
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { _controller->onLifecycleChanged(lifecycleOf(state)); });
  QPointer<HomeControllerHost> self(this);
  spawn(releaseOnceGiven(_flushDone, [self] {
    if (self && !self->_gone) self->release();
  }));
  _controller->setUp();
}

HomeControllerHost::~HomeControllerHost() {
  _gone = true;
  _bound.cancel();
  qApp->removeEventFilter(this);
  if (_hooks.detaching) _hooks.detaching();
  _controller.reset();
  _keep.reset();
  _flushDone.complete();
  // A quit held for saves that will now never come goes on.
  if (_quitHeld && !_flushed) QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

bool HomeControllerHost::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == _page) {
    // A window taller than wide is the desktop's portrait: the stage presentation leaves.
    const bool landscape = _page->width() >= _page->height();
    if (landscape != _landscape) {
      _landscape = landscape;
      _controller->onOrientationChanged(landscape);
    }
    return false;
  }
  if (_flushed) return false;
  if (event->type() == QEvent::Quit && watched == qApp) {
    // QCoreApplication::quit() from a menu or a peer, the last window closed, the platform's
    // own termination: each arrives here while the loop still runs, which the saves need.
    // QCoreApplication::exit() bypasses this event and cannot be held.
    _quitHeld = true;
    event->ignore();
    startFlush();
    return true;
  }
  if (event->type() != QEvent::Close || !watched->isWidgetType()) return false;
  auto* window = static_cast<QWidget*>(watched);
  if (!window->isWindow() || window != _page->window()) return false;
  // The window stays until the last saves are out; it then closes itself.
  event->ignore();
  startFlush();
  return true;
}

void HomeControllerHost::startFlush() {
  if (_closing) return;
  _closing = true;
  Completer done = _flushDone;
  if (_loop) _bound = _loop->after(kQuitBoundMs, [done]() mutable { done.complete(); });
  spawn(flushThen(_controller.get(), _flushDone));
}

void HomeControllerHost::release() {
  _flushed = true;
  _bound.cancel();
  QPointer<QWidget> window(_page->window());
  const bool quit = _quitHeld;
  // After the step that gave the signal: a close from inside the flush's own resumption
  // would tear the page down under it.
  QTimer::singleShot(0, qApp, [window, quit] {
    if (window) window->close();
    if (quit) QCoreApplication::quit();
  });
}

}  // namespace corvane
