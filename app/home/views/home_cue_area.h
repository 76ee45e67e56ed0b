#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/home/views/cue_view_input.h"

class QStackedLayout;

namespace corvane {

class AppLocalizations;
class CorvaneHomePageState;
class CueGridView;
class CueListActions;
class CueListView;
class StagePresentationView;

// The cue part of the home screen's body: the list, the grid and the stage presentation in
// one stack, showing the one the controller's state asks for, each fed from a snapshot of the
// controller at every rebuild.
//
// How the page embeds it:
//   auto* area = new HomeCueArea(state, actions, parent);   // state and actions outlive it
//   state.listen([area] { area->refresh(); });              // on every controller rebuild
//   area->setLayoutFlags(wide, landscape);                  // whenever the page's layout changes
//   area->setNextPlaylistLookup([nav](const std::string& id) { return nav->nextPlaylistId(id); });
// `actions` receives indexes of the controller's cue list (the area maps the positions the
// views report). Construction registers the list view with the controller (setListView) and
// destruction unregisters it. The list's mouse wheel and scroll position are reachable
// through listView().onMouseWheel (the home page wires it) / the controller's
// recordListScroll (the area wires it).
//
// Shown: the stage while presentation mode is on in the wide layout; else the grid in grid
// mode; else the list. Loop thread only.
class HomeCueArea final : public QWidget {
 public:
  enum class Shown { list, grid, stage };

  HomeCueArea(CorvaneHomePageState& state, CueListActions& actions, QWidget* parent = nullptr);
  ~HomeCueArea() override;

  // Reads the controller and renders the shown view; only rows that changed repaint.
  void refresh();
  // The page's layout: wide is at least 900 logical pixels; landscape picks the roomier rows.
  // Until it is called both follow the window's size.
  void setLayoutFlags(bool wide, bool landscape);
  // The playlist after a given one in the active show, for turn-page labels; empty or none:
  // the current playlist is the show's last.
  void setNextPlaylistLookup(std::function<std::optional<std::string>(const std::string&)> lookup);
  // The texts' language; empty: AppLocalizations::current().
  void setTexts(std::function<std::unique_ptr<AppLocalizations>()> texts);
  // Whether an audio cue sounds rather than pauses (grid tiles); empty: the controller's engine.
  void setIsCuePlaying(std::function<bool(const std::string&)> isPlaying);
  // The coach tour's demo cues, shown with the needle on the first while the coach marks are
  // on and the list is empty (their actions go to `actions` unmapped).
  void setCoachDemoCues(std::vector<SimpleCue> cues);

  Shown shown() const { return _shown; }
  CueListView& listView() { return *_list; }
  CueGridView& gridView() { return *_grid; }
  StagePresentationView& stageView() { return *_stage; }

 private:
  class Forward;
  CueAppearance appearanceOf(const SimpleCue& cue) const;
  void updateAppearanceEpoch();
  void styleScrollBars(const ThemeColors& colors);

  CorvaneHomePageState& _state;
  CueListActions& _actions;
  std::unique_ptr<Forward> _viewActions;
  std::unique_ptr<Forward> _stageActions;
  QStackedLayout* _stack = nullptr;
  CueListView* _list = nullptr;
  CueGridView* _grid = nullptr;
  StagePresentationView* _stage = nullptr;
  Shown _shown = Shown::list;
  std::optional<std::pair<bool, bool>> _layoutFlags;
  std::function<std::optional<std::string>(const std::string&)> _nextPlaylistId;
  std::function<std::unique_ptr<AppLocalizations>()> _textsSource;
  std::function<bool(const std::string&)> _isCuePlaying;
  std::vector<SimpleCue> _demoCues;
  std::shared_ptr<const AppLocalizations> _texts;
  std::optional<std::string> _nextName;
  std::unordered_map<std::string, std::string> _titles;
  std::uint64_t _epoch = 0;
  std::optional<ThemeColors> _scrollBarColors;
};

}  // namespace corvane
