#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvane {

// What the list, grid and stage views can ask of the home screen. A view never changes the
// cue list itself; every index is a position as the caller sees it.
class CueListActions {
 public:
  virtual ~CueListActions() = default;
  virtual void onCueTap(int index) = 0;
  // One choice of the cue menu: "edit", "duplicate", "remove", "toggle_lock",
  // "toggle_go_protection", "color", "color:default" or "color:<decimal ARGB>".
  virtual void onCueMenuSelected(int index, const std::string& value) = 0;
  // The new index counts the places before the drag (a drop at the end is the row count).
  virtual void onReorder(int oldIndex, int newIndex) = 0;
  virtual void onEditActDivider(int index) = 0;
  virtual void onRemoveActDivider(int index) = 0;
  virtual void onPanelTap(int index) = 0;
  virtual void onPanelPauseResume(int index) = 0;
  virtual void onPanelStop(int index) = 0;
};

// The actions of a view that shows only some of the cells: positions among what it shows
// become indexes of the controller's list before they reach `target`.
class MappedCueListActions final : public CueListActions {
 public:
  MappedCueListActions(CueListActions& target, std::vector<int> cueIndexes)
      : _target(target), _cueIndexes(std::move(cueIndexes)) {}

  // A negative index stays as it is; one past the shown rows lands after the last shown cell.
  int toCueIndex(int viewIndex) const {
    if (viewIndex < 0) return viewIndex;
    const int shown = static_cast<int>(_cueIndexes.size());
    if (viewIndex < shown) return _cueIndexes[static_cast<std::size_t>(viewIndex)];
    return shown == 0 ? viewIndex : _cueIndexes.back() + 1;
  }
  const std::vector<int>& cueIndexes() const { return _cueIndexes; }

  void onCueTap(int index) override { _target.onCueTap(toCueIndex(index)); }
  void onCueMenuSelected(int index, const std::string& value) override {
    _target.onCueMenuSelected(toCueIndex(index), value);
  }
  void onReorder(int oldIndex, int newIndex) override {
    _target.onReorder(toCueIndex(oldIndex), toCueIndex(newIndex));
  }
  void onEditActDivider(int index) override { _target.onEditActDivider(toCueIndex(index)); }
  void onRemoveActDivider(int index) override { _target.onRemoveActDivider(toCueIndex(index)); }
  void onPanelTap(int index) override { _target.onPanelTap(toCueIndex(index)); }
  void onPanelPauseResume(int index) override { _target.onPanelPauseResume(toCueIndex(index)); }
  void onPanelStop(int index) override { _target.onPanelStop(toCueIndex(index)); }

 private:
  CueListActions& _target;
  std::vector<int> _cueIndexes;
};

}  // namespace corvane
