#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/home/home_appearance.h"
#include "app/home/home_types.h"
#include "app/home/home_view_entries.h"
#include "app/home/home_view_rules.h"
#include "app/home/views/cue_view_input.h"

namespace corvane {

// The rows of the cue list (and the tiles of the grid): one per shown cue. render() compares
// the new snapshot with the last one and tells the view only about the rows that changed:
// a needle move repaints the rows it leaves and reaches, a progress or countdown tick the one
// row of its cue. The list is reset only when the number of rows changes. Appearances are
// computed when a row is first drawn and kept until its cue or the appearance epoch changes.
// Loop thread only.
class CueListModel final : public QAbstractListModel {
 public:
  enum Role {
    AppearanceTextRole = Qt::UserRole + 1,
    CueIdRole,
    NeedleRole,
    DisplayNumberRole,
    ProgressRole,
    CountdownRole,
    IsDividerRole,
  };

  explicit CueListModel(QObject* parent = nullptr);
  ~CueListModel() override;

  void render(const CueViewInput& input);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  int rows() const { return static_cast<int>(_cues.size()); }
  const SimpleCue& cueAt(int row) const { return _cues[static_cast<std::size_t>(row)]; }
  const CueAppearance& appearanceAt(int row) const;
  int displayNumberAt(int row) const { return _numbers[static_cast<std::size_t>(row)]; }
  view_rules::ListRowMarks marksAt(int row) const { return view_rules::listRowMarks(_entries, row, _needle); }
  // None when the cue has no progress notifier (no fill at all).
  std::optional<double> progressAt(int row) const;
  std::optional<int> countdownAt(int row) const;
  // -1 when no row shows that cue.
  int rowOfCueId(const std::string& id) const;
  const std::vector<int>& cueIndexes() const { return _cueIndexes; }
  const std::vector<HomeEntry>& entries() const { return _entries; }
  int needle() const { return _needle; }
  bool screenLocked() const { return _screenLocked; }
  bool isLandscape() const { return _landscape; }
  const AppLocalizations* texts() const { return _texts.get(); }
  const ThemeColors& colors() const { return _colors; }
  const std::set<std::string>& activeAudioIds() const { return _activeAudioIds; }
  bool isCuePlaying(const std::string& id) const { return _isCuePlaying && _isCuePlaying(id); }

  // Called after render() with whether row heights may have changed (a reset or the layout
  // variant), so the view can lay itself out again.
  std::function<void(bool heightsChanged)> onRendered;
  // Called for each row a progress tick or countdown change repaints (the grid listens here).
  std::function<void(int row)> onRowTicked;

 private:
  template <typename T>
  struct Bound {
    std::shared_ptr<T> notifier;
    Subscription subscription;
  };
  void rebuildEntries();
  template <typename T>
  void bindAll(std::unordered_map<std::string, Bound<T>>& bound,
               const std::map<std::string, std::shared_ptr<T>>* source, int role, std::vector<char>& dirty);
  void tick(const std::string& cueId, int role);
  void emitRanges(const std::vector<char>& dirty);

  std::vector<SimpleCue> _cues;
  std::vector<HomeEntry> _entries;
  std::vector<int> _numbers;
  std::vector<int> _cueIndexes;
  std::unordered_map<std::string, int> _rowById;
  mutable std::vector<std::optional<CueAppearance>> _appearance;
  std::function<CueAppearance(const SimpleCue&)> _appearanceOf;
  std::uint64_t _epoch = 0;
  int _needle = 0;
  bool _screenLocked = false;
  bool _landscape = true;
  std::shared_ptr<const AppLocalizations> _texts;
  ThemeColors _colors;
  std::set<std::string> _activeAudioIds;
  std::function<bool(const std::string&)> _isCuePlaying;
  std::unordered_map<std::string, Bound<ProgressNotifier>> _progress;
  std::unordered_map<std::string, Bound<CountdownNotifier>> _countdowns;
};

}  // namespace corvane
