// The logic headers come before any Qt header: Qt's keyword macros would break the runtime's
// templates they pull in.
#include "app/audio/i_audio_engine.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/home/home_frame_rules.h"
#include "app/library/act_manager_service.h"
#include "app/state/show_bloc.h"
#include "base/async.h"

#include "app/home/views/home_page.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/home/views/sticky_add_button.h"
#include "app/home/views/home_flash_overlay.h"
#include "app/home/views/docked_cue_player.h"
#include "app/home/views/home_action_buttons.h"
#include "app/home/views/home_app_bar.h"
#include "app/home/views/home_body.h"
#include "app/home/views/home_bottom_bar.h"
#include "app/home/views/home_cue_area.h"
#include "app/home/views/cue_list_view.h"
#include "app/home/views/info_strip.h"
#include "app/home/views/keyboard_focus.h"
#include "app/home/views/home_volume_slider.h"
#include "app/home/views/vision_live_overlay.h"
#include "app/shell/views/corvane_loading_mark.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

constexpr int kAppBarHeight = 60;

// Stops one cue, then clears its progress. The controller may be destroyed while the stop is
// awaited, so its lifetime token is taken before the wait and tested before the pointer is used
// again. The id is taken by value, so the coroutine owns a copy that outlives the caller's string.
Task<void> stopDockedCue(CorvaneHomePageState* controller, std::string cueId) {
  const AliveToken alive = controller->lifetime();
  Task<void> stopping = controller->stopCue(cueId, 0);
  co_await std::move(stopping);
  if (!alive) co_return;
  controller->clearCueProgress(cueId);
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

HomePage::HomePage(CorvaneHomePageState& controller, Loop& loop, HomePageHooks hooks, QWidget* parent)
    : HomePage(loop, std::move(hooks), parent) {
  attach(controller);
}

HomePage::HomePage(Loop& loop, HomePageHooks hooks, QWidget* parent)
    : QWidget(parent), _loop(loop), _hooks(std::move(hooks)) {
  setObjectName("homePage");
  _acts = std::make_unique<ActManagerService>(loop);

  // Loading: the mark alone, centred.
  _loadingView = new QWidget(this);
  _loadingView->setObjectName("homeLoadingView");
  auto* loadingColumn = new QVBoxLayout(_loadingView);
  loadingColumn->addWidget(new CorvaneLoadingMark(82, false, _loadingView), 0, Qt::AlignCenter);

  // The start-up failure: two lines and a retry, centred.
  _failureView = new QWidget(this);
  _failureView->setObjectName("homeFailureView");
  auto* failColumn = new QVBoxLayout(_failureView);
  failColumn->addStretch(1);
  auto* first = new QLabel(QStringLiteral("Não foi possível carregar o Corvane."), _failureView);
  first->setObjectName("homeFailureTitle");
  auto* second = new QLabel(QStringLiteral("Tente novamente. Se o problema continuar, feche e abra o Corvane."),
                            _failureView);
  second->setObjectName("homeFailureHint");
  const QColor text = toQColor(AppTheme::current().colors.textPrimary);
  for (QLabel* l : {first, second}) {
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(QString("color: %1; font-size: %2px;").arg(text.name()).arg(l == first ? 17 : 14));
    l->setContentsMargins(24, 0, 24, 0);
    failColumn->addWidget(l);
  }
  // The column holds the stretch at 0, the title at 1 and the hint at 2, so inserting at 2 puts
  // the 12 px gap between the two labels.
  failColumn->insertSpacing(2, 12);
  failColumn->addSpacing(16);
  _retry = new QPushButton(QString::fromStdString(AppLocalizations::current()->tryAgain()), _failureView);
  _retry->setObjectName("homeRetryButton");
  _retry->setCursor(Qt::PointingHandCursor);
  _retry->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none; border-radius: 20px;"
                                " padding: 10px 24px; font-size: 14px; font-weight: 600; }"
                                "QPushButton:disabled { background: rgba(128,128,128,0.5); }")
                            .arg(toQColor(AppTheme::current().colors.primary).name()));
  takeKeyboardFocus(_retry, 20);
  failColumn->addWidget(_retry, 0, Qt::AlignHCenter);
  failColumn->addStretch(1);
  connect(_retry, &QPushButton::clicked, this, [this] {
    if (!_c) return;
    Task<void> retrying = _c->initializeSystemsAndLoadData();
    spawn(std::move(retrying));
  });
  rebuild();
}

// The old subscription ends before the pointer changes, so a page attached a second time no longer
// rebuilds for the first controller. Forgetting the orientation makes the next resize report it to
// the new controller even if the shape is the same.
void HomePage::attach(CorvaneHomePageState& controller) {
  _rebuilds.cancel();
  _c = &controller;
  _rebuilds = _c->listen([this] { rebuild(); });
  _landscapeKnown = false;
  rebuild();
}

// followShows() keeps a subscription it already has, so the old one must be dropped before the
// holder is swapped; otherwise the page would go on listening to the old show states. rebuild()
// subscribes to the new holder, but only if the home screen is the one shown.
void HomePage::setShowBloc(std::shared_ptr<ShowBloc> shows) {
  followShows(false);
  _shows = std::move(shows);
  rebuild();
}

// Runs on every rebuild, so a repeated call must change nothing: an existing subscription is kept,
// and a missing holder or controller counts as off.
void HomePage::followShows(bool on) {
  if (!on || !_shows || !_c) {
    _showStates.cancel();
    return;
  }
  if (_showStates) return;
  _showStates = _shows->listen([this](const ShowState& state) { onShowState(state); });
}

void HomePage::onShowState(const ShowState& state) {
  if (!_c) return;
  if (state.errorMessage()) {
    NoticeFlags flags;
    flags.isError = true;
    // Kept as its key and the error, so it is said again in a language chosen while it shows.
    const NoticeText text = state.loadError() ? NoticeText::of(&AppLocalizations::failedToLoadShows, *state.loadError())
                                              : NoticeText(*state.errorMessage());
    _c->showNotice(text, flags);
  }
  _c->logI("BLOC_SYNC", "ShowBloc \u2192 shows=" + std::to_string(state.shows().size()) +
                            ", active=" + state.activeShowId() + ", loaded=" + (state.isLoaded() ? "true" : "false"));
}

void HomePage::onCueListWheel(double deltaY, bool fromMouse) {
  if (!_c || !fromMouse || deltaY == 0) return;
  if (_c->document().cues().empty()) return;  // also the coach demo, which shows only while the list is empty
  if (const auto target = wheelNeedleTarget(_c->document().cues(), _c->transport().needle(), deltaY)) _c->moveNeedleToCue(*target);
  // Each tick takes a new number and leaves a zero-delay timer behind. If the first three ticks
  // arrive before their timers run, these carry 1, 2 and 3 while the member stands at 3, so only
  // the last one scrolls. The scroll is also asked for when a tick found no target and the needle
  // stayed.
  const std::uint64_t generation = ++_wheelScrollGeneration;
  QPointer<HomePage> self(this);
  QTimer::singleShot(0, this, [self, generation] {
    if (!self || !self->_c || generation != self->_wheelScrollGeneration || !self->_c->mounted()) return;
    self->_c->scrollToNeedle(true);
  });
}

void HomePage::appChanged(CorvaneApp&) {
  // The notices that show or come back speak the new language before the redraw.
  if (_c) _c->textsChanged();
  refreshTexts();
  rebuild();
  // A rebuild repaints only what its state changed; a new theme changes every colour.
  update();
}

void HomePage::refreshTexts() {
  const auto texts = AppLocalizations::current();
  _retry->setText(QString::fromStdString(texts->tryAgain()));
  // The views below exist only once buildHome() has run. Before that they need no refresh, since
  // buildHome() reads the texts in force when it runs.
  if (!_home) return;
  _appBar->refreshTexts();
  _strip->refreshTexts();
  _compactStrip->refreshTexts();
  _addBar->setText(QString::fromStdString(texts->addCue()));
  _wideLock->refreshTexts();
  _barLock->refreshTexts();
  _player->refreshTexts();
  _body->refreshLayout();
}

HomePage::~HomePage() {
  _showStates.cancel();
  _rebuilds.cancel();
  // The views go first: they talk to the controller while they go, and the controller's
  // holder may be another child of this page, destroyed in creation order after them or not.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// Creates the home screen on the first rebuild that finds the data loaded; later rebuilds only
// push state into these views. _c must be set here. The callbacks made here capture the page and
// read _c when they run, so they reach whichever controller is attached at that time.
void HomePage::buildHome() {
  _home = new QWidget(this);
  _home->setObjectName("homeScreen");
  const auto texts = AppLocalizations::current();

  _compactStrip = new HomeInfoStrip(true, [this] { _c->dismissBanner(); });
  HomeAppBar::Callbacks bar;
  bar.onOpenSettings = _hooks.openSettings;
  bar.onToggleGrid = [this] { _c->onToggleGrid(); };
  bar.onOpenShowManager = _hooks.openShowManager;
  bar.onToggleVisionLive = [this] { _c->showNotice(NoticeText::of(&AppLocalizations::visionIsUnavailableIn)); };
  bar.onOpenVisionConfig = bar.onToggleVisionLive;
  _appBar = new HomeAppBar(_loop, std::move(bar), _compactStrip, _home);
  _appBar->settingsButton()->setEnabled(static_cast<bool>(_hooks.openSettings));
  _appBar->showManagerButton()->setEnabled(static_cast<bool>(_hooks.openShowManager));

  HomeBody::Parts parts;
  parts.loadingMark = new CorvaneLoadingMark(82);
  parts.strip = _strip = new HomeInfoStrip(false, [this] { _c->dismissBanner(); });
  if (_hooks.makeCueArea) _cueArea = _hooks.makeCueArea(*_c, nullptr);
  if (!_cueArea) {
    _cueArea = new QWidget();
    _cueArea->setObjectName("homeCueArea");
  }
  if (auto* area = dynamic_cast<HomeCueArea*>(_cueArea)) {
    // A mouse wheel over the list walks the needle; the list follows once the burst ends.
    area->listView().onMouseWheel = [this](double deltaY) {
      onCueListWheel(deltaY, true);
      return true;
    };
  }
  parts.cueArea = _cueArea;
  parts.addBar = _addBar = new StickyAddButton(QString::fromStdString(texts->addCue()), [this] {
    if (_hooks.showAddMenu) _hooks.showAddMenu(_addBar);
  });

  DockedCuePlayer::Callbacks player;
  // The sound mirror answers first: while it plays the cue its last report counts, and 0 stands in
  // until there is one. Otherwise the audio engine is asked; its positions are in microseconds, so
  // 2,500,000 becomes 2500 ms. An empty result means the engine knows no position.
  player.position = [this](const std::string& id) -> std::optional<std::int64_t> {
    ISoundMirrorHost& mirror = _c->soundMirror();
    if (mirror.isCuePlaying(id)) {
      const auto report = mirror.lastPlaybackReport(id);
      return report ? report->positionMs : 0;
    }
    const auto known = _c->audio().knownPosition(id);
    if (!known) return std::nullopt;
    return *known / 1000;
  };
  player.duration = [this](const std::string& id) -> std::optional<std::int64_t> {
    ISoundMirrorHost& mirror = _c->soundMirror();
    if (mirror.isCuePlaying(id)) {
      const auto report = mirror.lastPlaybackReport(id);
      return report ? report->durationMs : 0;
    }
    const auto cached = _c->audio().cachedDuration(id);
    if (!cached) return std::nullopt;
    return *cached / 1000;
  };
  player.isPlaying = [this](const std::string& id) {
    ISoundMirrorHost& mirror = _c->soundMirror();
    if (mirror.isCuePlaying(id)) {
      const auto report = mirror.lastPlaybackReport(id);
      return report ? report->playing : false;
    }
    return _c->audio().isPlaying(id);
  };
  // The cue list may have changed since the last render, so the docked cue is looked up again.
  // When sendControl() answers true the local engine is left alone; otherwise the engine gets the
  // position in microseconds, 1500 ms becoming 1,500,000.
  player.onSeek = [this](std::int64_t positionMs) {
    const auto index = liveDockedIndex();
    if (!index) return;
    const std::string id = _c->cues()[static_cast<std::size_t>(*index)].id();
    if (_c->soundMirror().sendControl("seek", id, static_cast<double>(positionMs))) return;
    Task<void> seeking = _c->audio().seek(id, positionMs * 1000);
    spawn(std::move(seeking));
  };
  player.onStop = [this] {
    const auto index = liveDockedIndex();
    if (!index) return;
    spawn(stopDockedCue(_c, _c->cues()[static_cast<std::size_t>(*index)].id()));
  };
  // One button with two meanings: a cue among the active audio cues has its pause toggled, while
  // any other is started as a grid tap. The protected-cue test applies only to starting, so the
  // pause toggle stays available.
  player.onPlayPause = [this] {
    const auto index = liveDockedIndex();
    if (!index) return;
    const std::string id = _c->cues()[static_cast<std::size_t>(*index)].id();
    if (contains(_c->activeAudioCueIds(), id)) {
      Task<void> toggling = _c->toggleCuePause(id);
      spawn(std::move(toggling));
      return;
    }
    if (_c->isGoBlockedByProtectedCue()) return;
    ExecuteCueOptions options;
    options.isGridTap = true;
    Task<std::optional<CueActionResult>> running = _c->executeCue(*index, options);
    spawn(discarding(std::move(running)));
  };
  parts.player = _player = new DockedCuePlayer(_loop, std::move(player));

  auto volumeCallbacks = [this] {
    HomeVolumeSlider::Callbacks v;
    v.onToggleMute = [this] { _c->toggleMute(); };
    v.onUnmute = [this] {
      // toggleMute() works in both directions, so without this test an unmute request that finds
      // the controller already unmuted would mute it.
      if (_c->fields().isMuted) _c->toggleMute();
    };
    v.onChanged = [this](double value) { _c->setMasterVolume(value); };
    return v;
  };
  parts.compactVolume = _compactVolume = new HomeVolumeSlider(true, volumeCallbacks());
  _fullVolume = new HomeVolumeSlider(false, volumeCallbacks());

  HomeActionButtons::Callbacks transport;
  transport.onGo = [this] { runGo(); };
  transport.onStop = [this] { runStop(); };
  transport.onGoDown = [] {};
  transport.onGoUp = [this] { _c->handleGoButtonUp(); };
  parts.wideButtons = _wideButtons = new HomeActionButtons(transport, HomeBody::kWideGoHeight);
  _wideButtons->setObjectName("homeActionButtonsWide");
  _barButtons = new HomeActionButtons(transport);
  _barButtons->setObjectName("homeActionButtonsBar");
  parts.wideLock = _wideLock = new ScreenLockButton("homeLockButtonWide", 24, [this] { _c->toggleScreenLock(); });
  _barLock = new ScreenLockButton("homeLockButton", 28, [this] { _c->toggleScreenLock(); });
  parts.presentationToggle = _presentation = new PresentationToggle([this] { _c->togglePresentationMode(); });
  parts.bottomBar = _bottomBar = new HomeBottomBar(_fullVolume, _barButtons, _barLock);

  _body = new HomeBody(parts, _home);
  _vision = new VisionLiveOverlay(_home);
  _flash = new HomeFlashOverlay(_home);
  placeOverlays();
}

// Null until buildHome() has run. Both sets of buttons exist at once and share the same callbacks.
HomeActionButtons* HomePage::actionButtons() const {
  if (!_body) return nullptr;
  return _body->layoutShown() == HomeBodyLayout::wide ? _wideButtons : _barButtons;
}

void HomePage::runGo() {
  Task<bool> going = _c->go();
  spawn(discarding(std::move(going)));
}

void HomePage::runStop() {
  Task<void> stopping = _c->stopAllUsingGlobalFade();
  spawn(std::move(stopping));
}

std::optional<int> HomePage::dockedIndex() const {
  const HomePageFields& f = _c->fields();
  const bool coachDemo = f.coachMarksActive && _c->document().cues().empty();
  return dockedCueIndex(_c->document().cues(), _c->transport().selectedCueId(), _c->activeAudioCueIds(), _c->transport().needle(), coachDemo);
}

// Finds the docked cue by the id stored at the last render, because its index may have shifted:
// docked at 3, with one cue since inserted above it, it is found at 4. There is no result when
// nothing is docked, the cue was removed or it is no longer audio; the player's seek, stop and
// play callbacks then do nothing.
std::optional<int> HomePage::liveDockedIndex() const {
  if (_dockedId.empty()) return std::nullopt;
  const auto& cues = _c->cues();
  for (std::size_t i = 0; i < cues.size(); ++i) {
    if (cues[i].id() == _dockedId) {
      if (cues[i].type() != CueType::audio) return std::nullopt;
      return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

// Chooses the screen from the controller's fields and brings the views in line with it. A start-up
// error counts only while no data is loaded, so one still set after loading does not take the home
// screen away. Show states are followed on the home screen alone, and leaving it drops that
// subscription.
void HomePage::rebuild() {
  Screen next = Screen::loading;
  if (_c) {
    const HomePageFields& f = _c->fields();
    next = Screen::home;
    if (!f.dataLoaded) next = f.startupError ? Screen::failure : Screen::loading;
  }
  _screen = next;
  followShows(next == Screen::home);
  _loadingView->setVisible(next == Screen::loading);
  _failureView->setVisible(next == Screen::failure);
  if (next != Screen::home) {
    // Nothing else exists in these two states.
    if (_home) _home->hide();
    _loadingView->setGeometry(rect());
    _failureView->setGeometry(rect());
    return;
  }
  // The home screen is chosen only with a controller attached, which buildHome() and renderHome()
  // rely on, as both use _c without testing it.
  if (!_home) buildHome();
  // Raising the overlays again restacks them, which repaints all they cover: only a new
  // size places them.
  if (_home->geometry() != rect()) {
    _home->setGeometry(rect());
    placeOverlays();
  }
  _home->show();
  renderHome();
}

// Pushes the controller's current state into the views. It also runs on a resize, because the app
// bar's labels and landscape flag depend on the size of the page.
void HomePage::renderHome() {
  const HomePageFields& f = _c->fields();

  HomeAppBar::State bar;
  bar.showVisionButton = false;
  bar.visionLive = false;
  bar.gridMode = f.gridMode;
  bar.keepLabels = keepsAppBarLabels(width());
  bar.landscape = width() > height();
  _appBar->setState(bar);

  HomeInfoStrip::Content strip;
  strip.notice = _c->notices().bannerMessage();
  strip.kind = _c->notices().bannerType();
  strip.playlistLabel = playlistLabel(_c->document().playlists(), _c->document().currentPlaylistId());
  if (!_c->document().cues().empty()) {
    strip.actLabel = actLabel(_acts->actAtPosition(_c->document().cues(), _c->transport().needle()), _acts->countActs(_c->document().cues()));
  }
  _strip->setContent(strip);
  _compactStrip->setContent(strip);

  HomeBody::State body;
  body.loading = f.isLoading;
  body.screenLock = f.settings.screenLockEnabled;
  body.presentationMode = f.presentationMode;
  _body->setState(body);

  _compactVolume->setState(f.settings.masterVolume, f.isMuted);
  _fullVolume->setState(f.settings.masterVolume, f.isMuted);
  _wideLock->setLocked(f.settings.screenLockEnabled);
  _barLock->setLocked(f.settings.screenLockEnabled);
  _presentation->setOn(f.presentationMode);
  _addBar->setEnabled(!f.settings.screenLockEnabled && static_cast<bool>(_hooks.showAddMenu));

  const auto docked = dockedIndex();
  if (docked) {
    const SimpleCue& cue = _c->document().cues()[static_cast<std::size_t>(*docked)];
    _dockedId = cue.id();
    // An invalid QColor stands for no answer, so each source is tried only if those before it gave
    // none: the hook, the cue's own colour, then the theme's primary colour.
    QColor accent;
    if (_hooks.cueAccent) accent = _hooks.cueAccent(cue);
    if (!accent.isValid() && cue.colorValue()) accent = QColor::fromRgba(static_cast<QRgb>(*cue.colorValue()));
    if (!accent.isValid()) accent = toQColor(AppTheme::current().colors.primary);
    _player->setCue(cue, accent);
  } else {
    _dockedId.clear();
    _player->setCue(std::nullopt, QColor());
  }

  // Sent on every render; setFlash() starts its animation only when the visibility changes, so
  // repeats do not restart the fade.
  _flash->setFlash(_c->notices().flashVisible(), _c->notices().flashType());
  syncGuidance();
  if (_hooks.refreshCueArea) _hooks.refreshCueArea(_cueArea);
}

void HomePage::syncGuidance() {
  const HomePageFields& f = _c->fields();
  // Works on the member slot by reference: it builds the guidance when the flag is on and the slot
  // empty, and clears the slot when the flag goes off, so repeated renders do not build a second
  // copy. A hook that answers null leaves the slot empty and is asked again on the next render.
  auto sync = [this](QWidget*& shown, bool wanted, const auto& make) {
    if (wanted && !shown && make) {
      shown = make(*_c, _home);
      if (shown) {
        shown->setGeometry(_home->rect());
        shown->show();
        shown->raise();
      }
    } else if (!wanted && shown) {
      // Its own completion may be what turned the flag off: it goes once that call returns.
      shown->hide();
      shown->deleteLater();
      shown = nullptr;
    }
  };
  sync(_onboarding, f.showOnboarding, _hooks.makeOnboarding);
  // Onboarding comes first: with both flags on, the coach marks are held back. When the onboarding
  // flag drops, the same pass removes that screen and then builds the coach marks.
  sync(_coachMarks, f.coachMarksActive && !f.showOnboarding, _hooks.makeCoachMarks);
}

// Lays out the app bar and the body and stacks the layers. Each raise() puts its widget on top, so
// the order runs from the vision layer through the flash and the coach marks up to the onboarding.
// The vision layer covers the body only, the flash the app bar as well. At a height of 800 the
// body gets 740 below the bar; at 40 the clamp gives it 0 instead of -20.
void HomePage::placeOverlays() {
  if (!_home) return;
  _appBar->setGeometry(0, 0, _home->width(), kAppBarHeight);
  _body->setGeometry(0, kAppBarHeight, _home->width(), std::max(0, _home->height() - kAppBarHeight));
  _vision->setGeometry(_body->geometry());
  _vision->raise();
  _flash->setGeometry(0, 0, _home->width(), _home->height());
  _flash->raise();
  for (QWidget* guidance : {_coachMarks, _onboarding}) {
    if (!guidance) continue;
    guidance->setGeometry(_home->rect());
    guidance->raise();
  }
}

// The orientation goes to the controller on the first resize after attach() and then only when it
// flips; a square page, say 600 by 600, counts as portrait. A home screen that is built but hidden
// is still laid out, while rendering waits until it is shown.
void HomePage::resizeEvent(QResizeEvent*) {
  _loadingView->setGeometry(rect());
  _failureView->setGeometry(rect());
  const bool landscape = width() > height();
  if (_c && (!_landscapeKnown || landscape != _landscape)) {
    _landscapeKnown = true;
    _landscape = landscape;
    _c->onOrientationChanged(landscape);
  }
  if (_home) {
    _home->setGeometry(rect());
    placeOverlays();
    if (_screen == Screen::home) renderHome();
  }
}

void HomePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), toQColor(AppTheme::current().colors.background));
}

}  // namespace corvane
