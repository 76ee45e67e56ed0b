/*
 * Sets up a cue area over a home controller and sends synthetic pointer input, so tests can check
 * what the widget asks for. The area is built on a real controller but reports to a recorder, so a
 * tap ends up as a string and does not run on the controller. Controller changes reach the area
 * through a subscription that refreshes it. SetUp does this wiring, load then supplies settings
 * and cues, and TearDown cuts the subscription before the area goes.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/home/cue_list_actions.h"
#include "app/home/views/home_cue_area.h"
#include "app/storage/home_preferences_service.h"
#include "app/storage/home_settings.h"
#include "app/texts/app_localizations.h"
#include "tests/home/home_neighbours.h"
#include "tests/support/widget_test_env.h"

namespace corvane {

// Every call a view makes, as "<member>:<index>" (and ":<value>" for menu choices).
struct RecordingActions final : CueListActions {
  std::vector<std::string> calls;
  void onCueTap(int i) override { calls.push_back("tap:" + std::to_string(i)); }
  void onCueMenuSelected(int i, const std::string& v) override {
    calls.push_back("menu:" + std::to_string(i) + ":" + v);
  }
  // Keeps the argument order: onReorder(4, 1) records "reorder:4:1".
  void onReorder(int a, int b) override { calls.push_back("reorder:" + std::to_string(a) + ":" + std::to_string(b)); }
  void onEditActDivider(int i) override { calls.push_back("edit:" + std::to_string(i)); }
  void onRemoveActDivider(int i) override { calls.push_back("remove:" + std::to_string(i)); }
  void onPanelTap(int i) override { calls.push_back("panel:" + std::to_string(i)); }
  void onPanelPauseResume(int i) override { calls.push_back("pause:" + std::to_string(i)); }
  void onPanelStop(int i) override { calls.push_back("stop:" + std::to_string(i)); }
};

// One home controller on virtual time over fakes of its neighbours, as the controller's own
// tests build it, with the cue area on top of it.
class HomeViewsTest : public HomeNeighboursTest {
 public:
  void SetUp() override {
    test::ensureWidgetApplication();
    AppTheme::resetForTesting();
    makeServices();
    HomeDependencies d = neighbours();
    state = std::make_unique<CorvaneHomePageState>(std::move(d));
    area = std::make_unique<HomeCueArea>(*state, actions);
    area->setTexts([] { return AppLocalizations::forLanguage(Language::en); });
    area->setLayoutFlags(true, true);
    area->resize(1280, 720);
    subscription = state->listen([this] { area->refresh(); });
  }

  void TearDown() override {
    // The callback dereferences area, so it has to be cancelled before the reset below; a
    // notification after that would refresh through a null pointer.
    subscription.cancel();
    area.reset();
    releaseHeld();
    windDown();
  }

  // The settings callback runs after minGoInterval is zeroed, so a test can set an interval of its
  // own.
  void load(std::vector<SimpleCue> cues, std::function<void(HomeSettings&)> settings = {}) {
    HomeSettings s;
    s.minGoInterval = 0;
    if (settings) settings(s);
    state->applySettings(s);
    state->markDataLoaded();
    // This copy must come before the move below, which gives the list away.
    repository.playlists["pl1"] = cues;
    spawn(state->applyLoadedPlaylist("pl1", std::move(cues)));
    // A cue marked in error has its file tested on the worker pool before the list applies.
    drainBackground();
    area->refresh();
    area->show();
    test::processEventsFor(20);
  }

  RecordingActions actions;
  std::unique_ptr<HomeCueArea> area;
  Subscription subscription;
};

// Pointer input as Qt delivers it to a widget.
inline void click(QWidget* target, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
  // Qt's buttons argument is the state after the event: the press lists the button as held, the
  // release lists none.
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

inline void drag(QWidget* target, QPointF from, QPointF to) {
  QMouseEvent press(QEvent::MouseButtonPress, from, target->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  const int steps = 6;
  for (int i = 1; i <= steps; ++i) {
    // The cast keeps the fraction; in integers i / steps would be 0 until the last step. A drag
    // from y 100 to y 160 moves through 110, 120 and so on to 160.
    const QPointF at = from + (to - from) * (static_cast<double>(i) / steps);
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, to, target->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// One notch of a mouse wheel (down: towards the user), or a trackpad scroll.
inline void wheel(QWidget* target, QPointF at, bool down, bool trackpad = false) {
  // Qt counts wheel angles in eighths of a degree, so 120 is one 15 degree notch, negative towards
  // the user. Only the trackpad form adds a pixel delta and a scroll phase.
  const QPoint angle(0, down ? -120 : 120);
  const QPoint pixels = trackpad ? QPoint(0, down ? -30 : 30) : QPoint();
  QWheelEvent event(at, target->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                    trackpad ? Qt::ScrollUpdate : Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                    QPointingDevice::primaryPointingDevice());
  QApplication::sendEvent(target, &event);
}

}  // namespace corvane
