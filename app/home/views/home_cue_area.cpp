/*
 * Shows the controller's cues in one of three stacked views and turns what the user does there
 * into actions on cue-list indexes. refresh() does the work: it brings the cached appearance data
 * up to date, picks the view, builds one CueViewInput, installs the index mapping that belongs to
 * the cues in it and renders the visible view only. The setters just store their values, which
 * count from the next refresh(). The epoch handed to the views rises when something outside a cue
 * that its appearance depends on has changed.
 */
#include "app/home/views/home_cue_area.h"

#include <QScrollBar>
#include <QStackedLayout>

#include "app/audio/i_audio_engine.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/cue_list_actions.h"
#include "app/home/home_view_entries.h"
#include "app/home/home_view_rules.h"
#include "app/home/views/cue_grid_view.h"
#include "app/home/views/cue_list_view.h"
#include "app/home/views/stage_presentation_view.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"

namespace corvane {

// The actions a view reports to: positions among what it shows, mapped to list indexes
// (or passed on as they are for the coach demo). The views keep a pointer to this one
// object while the mapping behind it is replaced at every refresh.
class HomeCueArea::Forward final : public CueListActions {
 public:
  explicit Forward(CueListActions& target) : _target(target) {}
  // The indexes must be the ones rendered in the same refresh, since a reported position is looked
  // up in them: with {0, 2, 5}, a tap on position 1 reaches the target as index 2.
  void mapTo(std::vector<int> indexes) { _mapped.emplace(_target, std::move(indexes)); }
  void unmapped() { _mapped.reset(); }

  void onCueTap(int i) override { to().onCueTap(i); }
  void onCueMenuSelected(int i, const std::string& v) override { to().onCueMenuSelected(i, v); }
  void onReorder(int a, int b) override { to().onReorder(a, b); }
  void onEditActDivider(int i) override { to().onEditActDivider(i); }
  void onRemoveActDivider(int i) override { to().onRemoveActDivider(i); }
  void onPanelTap(int i) override { to().onPanelTap(i); }
  void onPanelPauseResume(int i) override { to().onPanelPauseResume(i); }
  void onPanelStop(int i) override { to().onPanelStop(i); }

 private:
  // Chosen anew at each call, so switching between mapped and unmapped needs no new setActions()
  // on the views.
  CueListActions& to() { return _mapped ? static_cast<CueListActions&>(*_mapped) : _target; }
  CueListActions& _target;
  std::optional<MappedCueListActions> _mapped;
};

// List and grid share one forward because a refresh feeds only one of them; the stage has its own,
// as its cards are a different selection of the entries.
HomeCueArea::HomeCueArea(CorvaneHomePageState& state, CueListActions& actions, QWidget* parent)
    : QWidget(parent),
      _state(state),
      _actions(actions),
      _viewActions(std::make_unique<Forward>(actions)),
      _stageActions(std::make_unique<Forward>(actions)) {
  setObjectName("homeCueArea");
  _stack = new QStackedLayout(this);
  _stack->setContentsMargins(0, 0, 0, 0);
  _list = new CueListView(this);
  _grid = new CueGridView(this);
  _stage = new StagePresentationView(this);
  // The order must match the enum Shown, because refresh() casts a Shown to the stack index.
  _stack->addWidget(_list);
  _stack->addWidget(_grid);
  _stack->addWidget(_stage);
  _list->setActions(_viewActions.get());
  _grid->setActions(_viewActions.get());
  _stage->setActions(_stageActions.get());
  _list->onScrolled = [this](double offset) { _state.recordListScroll(offset); };
  _state.setListView(_list);
}

// The child views are deleted by the QWidget base after the forwards are gone, so their pointers
// are cleared here first, and the controller lets go of the list.
HomeCueArea::~HomeCueArea() {
  _state.setListView(nullptr);
  _list->setActions(nullptr);
  _grid->setActions(nullptr);
  _stage->setActions(nullptr);
}

void HomeCueArea::setLayoutFlags(bool wide, bool landscape) {
  _layoutFlags = std::make_pair(wide, landscape);
}

void HomeCueArea::setNextPlaylistLookup(std::function<std::optional<std::string>(const std::string&)> lookup) {
  _nextPlaylistId = std::move(lookup);
}

void HomeCueArea::setTexts(std::function<std::unique_ptr<AppLocalizations>()> texts) {
  _textsSource = std::move(texts);
}

void HomeCueArea::setIsCuePlaying(std::function<bool(const std::string&)> isPlaying) {
  _isCuePlaying = std::move(isPlaying);
}

void HomeCueArea::setCoachDemoCues(std::vector<SimpleCue> cues) {
  _demoCues = std::move(cues);
}

// Relies on updateAppearanceEpoch() having filled _texts and _nextName; the name comes from that
// cache, so the playlist lookup does not run once per cue.
CueAppearance HomeCueArea::appearanceOf(const SimpleCue& cue) const {
  CueAppearanceContext ctx;
  ctx.texts = _texts.get();
  ctx.titlesById = &_state.document().cueTitlesById();
  ctx.nextPlaylistName = [this] { return _nextName; };
  return computeCueAppearance(cue, ctx);
}

// Compares language, next playlist name and cue titles with the copies kept from the last call.
// However many differ, the epoch rises by one; the first call finds no texts and so takes it from
// 0 to 1.
void HomeCueArea::updateAppearanceEpoch() {
  bool changed = false;
  std::unique_ptr<AppLocalizations> texts = _textsSource ? _textsSource() : AppLocalizations::current();
  if (!texts) texts = AppLocalizations::forLanguage(Language::en);
  if (!_texts || _texts->language() != texts->language()) {
    // The old catalogue is replaced, not altered, so an earlier CueViewInput that still shares it
    // stays valid.
    _texts = std::shared_ptr<const AppLocalizations>(std::move(texts));
    changed = true;
  }
  const auto nextId = _nextPlaylistId ? _nextPlaylistId(_state.document().currentPlaylistId()) : std::nullopt;
  // The label names the next playlist as the show lists it; "Próxima" stands in for a
  // playlist without a name.
  auto next = nextPlaylistNameOf(nextId, _state.document().playlists(), "Próxima");
  if (next != _nextName) {
    _nextName = std::move(next);
    changed = true;
  }
  if (_state.document().cueTitlesById() != _titles) {
    _titles = _state.document().cueTitlesById();
    changed = true;
  }
  if (changed) ++_epoch;
}

void HomeCueArea::styleScrollBars(const ThemeColors& colors) {
  // The optional is empty at first, so the first call applies the sheet; later calls do so only
  // for a changed theme.
  if (_scrollBarColors == colors) return;
  _scrollBarColors = colors;
  // The views' own sheets would leave their bars in the style's light look.
  const QString sheet = scrollBarStyleSheet(colors);
  _list->verticalScrollBar()->setStyleSheet(sheet);
  _grid->verticalScrollBar()->setStyleSheet(sheet);
}

void HomeCueArea::refresh() {
  const HomePageFields& f = _state.fields();
  const QWidget* win = window();
  // Without flags, an 800 by 600 window is landscape but not wide, so presentation mode falls back
  // to grid or list there.
  const bool wide = _layoutFlags ? _layoutFlags->first : win->width() >= 900;
  const bool landscape = _layoutFlags ? _layoutFlags->second : win->width() > win->height();
  updateAppearanceEpoch();

  const Shown next = f.presentationMode && wide ? Shown::stage : f.gridMode ? Shown::grid : Shown::list;
  if (next != _shown || _stack->currentIndex() != static_cast<int>(next)) {
    _shown = next;
    _stack->setCurrentIndex(static_cast<int>(next));
  }

  CueViewInput in;
  in.screenLocked = f.settings.screenLockEnabled;
  in.isLandscape = landscape;
  in.appearanceOf = [this](const SimpleCue& cue) { return appearanceOf(cue); };
  in.appearanceEpoch = _epoch;
  in.progressById = &_state.timers().progressNotifiers();
  in.countdownById = &_state.timers().countdownNotifiers();
  in.texts = _texts;
  in.colors = AppTheme::current().colors;
  styleScrollBars(in.colors);

  const bool demo = f.coachMarksActive && _state.document().cues().empty() && !_demoCues.empty() && _shown != Shown::stage;
  if (demo) {
    in.cues = _demoCues;
    // Positions and indexes are the same for the demo: three cues give 0, 1, 2.
    for (std::size_t i = 0; i < _demoCues.size(); ++i) in.cueIndexes.push_back(static_cast<int>(i));
    in.needle = 1;
    // Without this, the mapping of an earlier refresh would still translate the demo's positions.
    _viewActions->unmapped();
  } else {
    std::vector<HomeEntry> entries = visibleEntries(_state.document().cues());
    if (_shown == Shown::stage) {
      view_rules::StageCards stage = view_rules::stageCards(entries);
      // The needle has to be worked out before the cards are moved into `entries` on the next
      // line.
      in.needle = viewNeedleOf(stage.cards, _state.transport().needle());
      entries = std::move(stage.cards);
      in.startsAct = std::move(stage.startsAct);
    } else {
      in.needle = viewNeedleOf(entries, _state.transport().needle());
    }
    in.cues.reserve(entries.size());
    // Entries only point at their cues; the input gets copies.
    for (const HomeEntry& e : entries) in.cues.push_back(*e.cue);
    // Feeds both the view and its forward, which keeps the two in step.
    in.cueIndexes = cueIndexesOf(entries);
    (_shown == Shown::stage ? _stageActions : _viewActions)->mapTo(in.cueIndexes);
  }

  // Hidden views keep their last content; one that becomes visible is rendered in the same refresh
  // that switches to it.
  switch (_shown) {
    case Shown::list:
      _list->render(in);
      break;
    case Shown::grid: {
      for (const std::string& id : _state.activeAudioCueIds()) in.activeAudioIds.insert(id);
      if (_isCuePlaying) {
        in.isCuePlaying = _isCuePlaying;
      } else {
        // Asks the engine at each call rather than storing an answer, so the tile sees the state
        // of that moment.
        in.isCuePlaying = [this](const std::string& id) { return _state.audio().isPlaying(id); };
      }
      _grid->render(in);
      break;
    }
    case Shown::stage:
      _stage->render(in);
      break;
  }
}

}  // namespace corvane
