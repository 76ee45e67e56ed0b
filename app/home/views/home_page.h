#pragma once

// The controller's header comes before any Qt header: Qt's keyword macros would break the
// runtime's templates it pulls in.
#include "app/home/corvane_home_page_state.h"
#include "base/loop.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/shell/views/corvane_app.h"

class QLabel;
class QPushButton;

namespace corvane {

class ActManagerService;
class ShowBloc;
class ShowState;
class CorvaneLoadingMark;
class DockedCuePlayer;
class HomeActionButtons;
class HomeAppBar;
class HomeBody;
class HomeBottomBar;
class HomeFlashOverlay;
class HomeInfoStrip;
class HomeVolumeSlider;
class PresentationToggle;
class ScreenLockButton;
class StickyAddButton;
class VisionLiveOverlay;

// What the home page cannot do itself: the cue views and the screens and menus that other
// parts of the home screen open. An empty entry leaves its control disabled.
struct HomePageHooks {
  // Builds the cue views (list, grid or stage) into the page's one slot, once, when the home
  // screen is first shown; refreshed with that widget after every rebuild of the controller.
  // Empty (or null answered): a plain placeholder named "homeCueArea".
  std::function<QWidget*(CorvaneHomePageState& controller, QWidget* parent)> makeCueArea;
  std::function<void(QWidget* cueArea)> refreshCueArea;
  std::function<void()> openShowManager;
  std::function<void()> openSettings;
  // The add-cue menu, anchored at the add-cue bar.
  std::function<void(QWidget* anchor)> showAddMenu;
  // The first-run screens, built over the whole page while the controller's onboarding flag
  // (or, without it, the coach-marks flag) is on and removed when it goes off.
  std::function<QWidget*(CorvaneHomePageState& controller, QWidget* parent)> makeOnboarding;
  std::function<QWidget*(CorvaneHomePageState& controller, QWidget* parent)> makeCoachMarks;
  // The accent colour of a cell (its appearance); empty: its own colour, else the theme's.
  std::function<QColor(const SimpleCue&)> cueAccent;
};

// The home screen: while no data is loaded the loading mark, or the start-up failure view with
// its retry; otherwise the app bar, the body with the cue views, the information strip, GO and
// STOP, the master volume, the docked player and the overlays. It renders from the
// controller's fields on every rebuild and hands every command back to the controller.
class HomePage final : public QWidget, public AppPage {
 public:
  HomePage(CorvaneHomePageState& controller, Loop& loop, HomePageHooks hooks = {}, QWidget* parent = nullptr);
  // A page whose controller comes later (the controller's host is built over the page):
  // the loading mark until attach().
  explicit HomePage(Loop& loop, HomePageHooks hooks = {}, QWidget* parent = nullptr);
  ~HomePage() override;

  void attach(CorvaneHomePageState& controller);
  // The show state holder the screen follows while it is shown (its errors become error notices).
  void setShowBloc(std::shared_ptr<ShowBloc> shows);
  // A wheel signal over the cue views: each tick moves the needle to the next cell to run in
  // its direction; a burst scrolls once, after its last tick. Signals not from a mouse count
  // for nothing.
  void onCueListWheel(double deltaY, bool fromMouse);
  void appChanged(CorvaneApp& app) override;

  // Renders the controller's current fields (each rebuild of the controller runs it).
  void rebuild();

  enum class Screen { loading, failure, home };
  Screen screen() const { return _screen; }
  HomeAppBar* appBar() const { return _appBar; }
  HomeBody* body() const { return _body; }
  HomeInfoStrip* strip() const { return _strip; }
  HomeInfoStrip* compactStrip() const { return _compactStrip; }
  DockedCuePlayer* dockedPlayer() const { return _player; }
  HomeFlashOverlay* flashOverlay() const { return _flash; }
  // Live gesture control feeds it (running, hold progress, heat pause); it stays empty until then.
  VisionLiveOverlay* visionOverlay() const { return _vision; }
  QWidget* cueArea() const { return _cueArea; }
  // The GO and STOP buttons of the layout shown now.
  HomeActionButtons* actionButtons() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildHome();
  // The texts the views set once when built, again in the language in force.
  void refreshTexts();
  void placeOverlays();
  void syncGuidance();
  void renderHome();
  void runGo();
  void followShows(bool on);
  void onShowState(const ShowState& state);
  void runStop();
  std::optional<int> dockedIndex() const;
  // The docked cell's index again by its id, when it is still an audio cell.
  std::optional<int> liveDockedIndex() const;

  CorvaneHomePageState* _c = nullptr;
  Loop& _loop;
  HomePageHooks _hooks;
  std::unique_ptr<ActManagerService> _acts;
  Subscription _rebuilds;
  Screen _screen = Screen::loading;
  bool _landscape = true;
  bool _landscapeKnown = false;

  QWidget* _loadingView = nullptr;
  QWidget* _failureView = nullptr;
  QPushButton* _retry = nullptr;
  QWidget* _home = nullptr;
  HomeAppBar* _appBar = nullptr;
  HomeBody* _body = nullptr;
  HomeInfoStrip* _strip = nullptr;
  HomeInfoStrip* _compactStrip = nullptr;
  QWidget* _cueArea = nullptr;
  StickyAddButton* _addBar = nullptr;
  DockedCuePlayer* _player = nullptr;
  HomeVolumeSlider* _compactVolume = nullptr;
  HomeVolumeSlider* _fullVolume = nullptr;
  HomeActionButtons* _wideButtons = nullptr;
  HomeActionButtons* _barButtons = nullptr;
  ScreenLockButton* _wideLock = nullptr;
  ScreenLockButton* _barLock = nullptr;
  PresentationToggle* _presentation = nullptr;
  HomeBottomBar* _bottomBar = nullptr;
  HomeFlashOverlay* _flash = nullptr;
  VisionLiveOverlay* _vision = nullptr;
  QWidget* _onboarding = nullptr;
  QWidget* _coachMarks = nullptr;
  std::string _dockedId;
  std::shared_ptr<ShowBloc> _shows;
  Subscription _showStates;
  std::uint64_t _wheelScrollGeneration = 0;
};

}  // namespace corvane
