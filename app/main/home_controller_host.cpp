#include "app/main/home_controller_host.h"

#include "base/async.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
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

Task<void> flushThen(CorvaneHomePageState* controller, std::function<void()> done) {
  Task<void> flushing = controller->closeAndFlush();
  co_await std::move(flushing);
  done();
}

Task<void> quitOnceGiven(Completer signal, QPointer<QEventLoop> waiting) {
  Task<void> given = signal.settled();
  co_await std::move(given);
  if (waiting) waiting->quit();
}

}  // namespace

HomeControllerHost::HomeControllerHost(QWidget* page, HomeDependencies deps, std::shared_ptr<void> keep, Hooks hooks)
    : QObject(page), _page(page), _keep(std::move(keep)), _hooks(std::move(hooks)) {
  _controller = std::make_unique<CorvaneHomePageState>(std::move(deps));
  if (_hooks.attached) _hooks.attached(*_controller);
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { _controller->onLifecycleChanged(lifecycleOf(state)); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { waitForFlushBeforeQuit(); });
  _controller->setUp();
}

HomeControllerHost::~HomeControllerHost() {
  qApp->removeEventFilter(this);
  if (_hooks.detaching) _hooks.detaching();
  _controller.reset();
  _keep.reset();
  // A quit still waiting lets go.
  _flushDone.complete();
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
  if (event->type() != QEvent::Close || _flushed || !watched->isWidgetType()) return false;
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
  QPointer<HomeControllerHost> self(this);
  spawn(flushThen(_controller.get(), [self] {
    if (!self) return;
    self->_flushed = true;
    QPointer<QWidget> window(self->_page->window());
    QTimer::singleShot(0, window, [window] {
      if (window) window->close();
    });
    self->_flushDone.complete();
  }));
}

void HomeControllerHost::waitForFlushBeforeQuit() {
  if (_flushed) return;
  startFlush();
  // The loop is ending without a close of the window (a quit from elsewhere): the saves are
  // still waited for here, within their limits and a margin. The loop turns only for them:
  // their end (or the bound) ends it.
  QEventLoop waiting;
  QTimer bound;
  bound.setSingleShot(true);
  connect(&bound, &QTimer::timeout, &waiting, &QEventLoop::quit);
  bound.start(static_cast<int>(3 * CorvaneHomePageState::kCloseFlushLimitMs));
  spawn(quitOnceGiven(_flushDone, &waiting));
  if (!_flushDone.isCompleted()) waiting.exec();
}

}  // namespace corvane
