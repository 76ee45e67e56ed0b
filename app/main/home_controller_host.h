#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "app/home/corvane_home_page_state.h"
#include "base/completer.h"
#include "base/loop.h"

class QWidget;

namespace corvane {

// Keeps the home screen's controller for the life of its page: starts the start-up sequence
// when built, hands the application's lifecycle to it, and holds both the window's close and
// the application's quit until the pending playlist save and the settings save are out (each
// bounded), so the last edits of a show are never lost to a closed window or a quit from
// elsewhere (a menu, a peer, the platform). Loop thread only.
class HomeControllerHost final : public QObject {
 public:
  // What the composition root does around the controller's life: `attached` runs once the
  // controller exists and before its set-up starts (the input router attaches there, so no
  // start-up step runs without it); `detaching` runs before the controller is destroyed.
  struct Hooks {
    std::function<void(CorvaneHomePageState&)> attached;
    std::function<void()> detaching;
  };

  // `keep` holds whatever the dependencies point into; it is released after the controller.
  HomeControllerHost(QWidget* page, HomeDependencies deps, std::shared_ptr<void> keep = {}, Hooks hooks = {});
  ~HomeControllerHost() override;

  // How long a close or a quit waits for the saves at most: each of the flush's steps has its
  // own limit, and this bound covers them all with a margin.
  static constexpr Millis kQuitBoundMs = 3 * CorvaneHomePageState::kCloseFlushLimitMs;

  CorvaneHomePageState& controller() { return *_controller; }
  bool closing() const { return _closing; }
  // The saves are out (or the bound passed): the window closes and the quit goes through.
  bool flushed() const { return _flushed; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void startFlush();
  void release();

  QWidget* _page;
  Loop* _loop;
  std::shared_ptr<void> _keep;
  Hooks _hooks;
  std::unique_ptr<CorvaneHomePageState> _controller;
  bool _closing = false;
  bool _flushed = false;
  bool _landscape = true;
  // A quit came while the saves were still out: it is asked again once they are.
  bool _quitHeld = false;
  bool _gone = false;
  Timer _bound;
  // Given once the saves are out or the bound passed, whichever comes first: what the window's
  // close and the held quit wait on.
  Completer _flushDone;
};

}  // namespace corvane
