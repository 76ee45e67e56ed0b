/*
 * Turns each CueViewInput snapshot into Qt model signals. render() flags changed rows in a dirty
 * vector, stores the snapshot, lets bindAll() add rows whose notifiers came or went, and hands the
 * flags to emitRanges(). Between renders the notifiers call tick(), which reports a single row.
 * _entries points into _cues and _rowById maps ids to rows, so both go through rebuildEntries()
 * when rows change places. _appearance is a lazy cache that render() keeps at one slot per row.
 */
#include "app/home/views/cue_list_model.h"

#include "app/texts/app_localizations.h"

namespace corvane {

CueListModel::CueListModel(QObject* parent) : QAbstractListModel(parent) {}

CueListModel::~CueListModel() = default;

void CueListModel::rebuildEntries() {
  _entries.clear();
  _entries.reserve(_cues.size());
  _rowById.clear();
  _rowById.reserve(_cues.size());
  for (std::size_t i = 0; i < _cues.size(); ++i) {
    const int cueIndex = i < _cueIndexes.size() ? _cueIndexes[i] : static_cast<int>(i);
    // The entry keeps a pointer into _cues, so _cues must not be resized or replaced without
    // running this method again.
    _entries.push_back({cueIndex, &_cues[i]});
    // emplace keeps the first insertion, so with a duplicate id the lookup finds the topmost row.
    _rowById.emplace(_cues[i].id(), static_cast<int>(i));
  }
  _numbers = view_rules::displayNumbers(_entries);
}

void CueListModel::render(const CueViewInput& in) {
  const std::size_t n = in.cues.size();
  // Equal counts are not a reset even if all the cues differ; the comparison below then marks the
  // rows one by one.
  const bool reset = n != _cues.size();
  const bool variant = in.isLandscape != _landscape;
  const bool everything = reset || variant || in.screenLocked != _screenLocked || in.appearanceEpoch != _epoch ||
                          in.texts != _texts || !(in.colors == _colors);
  std::vector<char> dirty(n, everything ? 1 : 0);
  // A cue that starts or stops playing changes its own tile alone.
  if (!reset && in.activeAudioIds != _activeAudioIds) {
    // This still looks ids up in the previous render's index. A row that has since received
    // another cue is marked by the comparison below anyway.
    const auto markRow = [&](const std::string& id) {
      const int row = rowOfCueId(id);
      if (row >= 0 && static_cast<std::size_t>(row) < n) dirty[static_cast<std::size_t>(row)] = 1;
    };
    for (const std::string& id : in.activeAudioIds)
      if (!_activeAudioIds.count(id)) markRow(id);
    for (const std::string& id : _activeAudioIds)
      if (!in.activeAudioIds.count(id)) markRow(id);
  }

  // Qt needs this call before the row count changes, so it comes before _cues is touched.
  if (reset) beginResetModel();
  if (in.appearanceEpoch != _epoch || in.texts != _texts || reset) {
    // assign replaces old values as well as fixing the size, so the cache has exactly n empty
    // slots.
    _appearance.assign(n, std::nullopt);
  }
  bool cuesChanged = reset;
  // A divider row is lower than a cue row: where one moved, the rows need laying out again.
  bool heightsChanged = reset || variant;
  // Whether every row still shows the cue of the same id and kind: then the rows' numbers
  // and the id index stand, and a changed cue is only put in its row.
  bool sameRows = !reset;
  if (!reset) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!(in.cues[i] == _cues[i])) {
        dirty[i] = 1;
        _appearance[i].reset();
        cuesChanged = true;
        const bool divider = in.cues[i].type() == CueType::actDivider;
        if (divider != (_cues[i].type() == CueType::actDivider)) {
          heightsChanged = true;
          sameRows = false;
        }
        if (in.cues[i].id() != _cues[i].id()) sameRows = false;
      }
    }
  }
  _cueIndexes = in.cueIndexes;
  if (cuesChanged && !sameRows) {
    // A row whose own cue is unchanged can still get another number when rows around it change. If
    // row 5 showed 6 and now shows 5, only this comparison marks it.
    const std::vector<int> oldNumbers = _numbers;
    _cues = in.cues;
    rebuildEntries();
    for (std::size_t i = 0; i < n && !reset; ++i) {
      if (i >= oldNumbers.size() || oldNumbers[i] != _numbers[i]) dirty[i] = 1;
    }
  } else {
    if (cuesChanged) {
      // In place: the entries point at these rows.
      for (std::size_t i = 0; i < n; ++i)
        if (!(in.cues[i] == _cues[i])) _cues[i] = in.cues[i];
    }
    for (std::size_t i = 0; i < _entries.size(); ++i) _entries[i].cueIndex = i < _cueIndexes.size() ? _cueIndexes[i] : 0;
  }
  if (in.needle != _needle) {
    // Both the old and the new needle position need a repaint, otherwise the old mark would stay
    // on screen.
    for (int r : view_rules::rowsMarkedByNeedle(_needle, static_cast<int>(n))) dirty[static_cast<std::size_t>(r)] = 1;
    for (int r : view_rules::rowsMarkedByNeedle(in.needle, static_cast<int>(n))) dirty[static_cast<std::size_t>(r)] = 1;
    _needle = in.needle;
  }
  _screenLocked = in.screenLocked;
  _landscape = in.isLandscape;
  _epoch = in.appearanceEpoch;
  // Replacing this function does not empty the cache by itself; slots already filled stay until
  // the epoch, the texts, the row count or their cue changes.
  _appearanceOf = in.appearanceOf;
  _texts = in.texts;
  _colors = in.colors;
  _activeAudioIds = in.activeAudioIds;
  _isCuePlaying = in.isCuePlaying;
  // Binding comes after the id index is up to date and before the signals go out, because it looks
  // rows up and adds to dirty.
  bindAll(_progress, in.progressById, ProgressRole, dirty);
  bindAll(_countdowns, in.countdownById, CountdownRole, dirty);
  if (reset) {
    // Views may read rows as soon as the reset ends, so every field is stored by now.
    endResetModel();
  } else {
    emitRanges(dirty);
  }
  if (onRendered) onRendered(heightsChanged);
}

template <typename T>
void CueListModel::bindAll(std::unordered_map<std::string, Bound<T>>& bound,
                           const std::map<std::string, std::shared_ptr<T>>* source, int role,
                           std::vector<char>& dirty) {
  const auto mark = [&](const std::string& id) {
    const int row = rowOfCueId(id);
    if (row >= 0 && static_cast<std::size_t>(row) < dirty.size()) dirty[static_cast<std::size_t>(row)] = 1;
  };
  for (auto it = bound.begin(); it != bound.end();) {
    // A binding survives only if the source still holds the same notifier object for that id. With
    // no source nothing is kept, so every binding is dropped.
    const bool kept = source && source->count(it->first) && source->at(it->first) == it->second.notifier;
    if (kept) {
      ++it;
      continue;
    }
    // The row is marked before the erase, since it->first dies with the entry.
    mark(it->first);
    it = bound.erase(it);
  }
  if (!source) return;
  for (const auto& [id, notifier] : *source) {
    // Null notifiers never enter the map, which is why progressAt() and countdownAt() dereference
    // without a check.
    if (!notifier || bound.count(id)) continue;
    Bound<T> b;
    b.notifier = notifier;
    // The callback holds the id and not the row, so the binding stays right when the cue moves to
    // another row.
    b.subscription = notifier->listen([this, id = id, role](const auto&) { tick(id, role); });
    bound.emplace(id, std::move(b));
    mark(id);
  }
}

void CueListModel::tick(const std::string& cueId, int role) {
  const int row = rowOfCueId(cueId);
  if (row < 0) return;
  const QModelIndex i = index(row);
  // Naming the single role lets CueListView::dataChanged() repaint just the progress bar.
  emit dataChanged(i, i, {role});
  if (onRowTicked) onRowTicked(row);
}

void CueListModel::emitRanges(const std::vector<char>& dirty) {
  const int n = static_cast<int>(dirty.size());
  for (int i = 0; i < n;) {
    if (!dirty[static_cast<std::size_t>(i)]) {
      ++i;
      continue;
    }
    // Neighbouring dirty rows share one signal: flags 0 1 1 0 1 give rows 1 to 2, then row 4.
    int j = i;
    while (j + 1 < n && dirty[static_cast<std::size_t>(j + 1)]) ++j;
    emit dataChanged(index(i), index(j));
    i = j + 1;
  }
}

int CueListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: rows have no children, so a valid parent gets 0.
  return parent.isValid() ? 0 : rows();
}

const CueAppearance& CueListModel::appearanceAt(int row) const {
  // There is no range check here; the row must be below rows(). The returned reference holds until
  // a render clears the slot.
  auto& slot = _appearance[static_cast<std::size_t>(row)];
  if (!slot) {
    slot = _appearanceOf ? _appearanceOf(cueAt(row)) : CueAppearance{cueAccentColor(cueAt(row)), "help_outline", ""};
  }
  return *slot;
}

std::optional<double> CueListModel::progressAt(int row) const {
  const auto it = _progress.find(cueAt(row).id());
  if (it == _progress.end()) return std::nullopt;
  return it->second.notifier->value();
}

std::optional<int> CueListModel::countdownAt(int row) const {
  const auto it = _countdowns.find(cueAt(row).id());
  if (it == _countdowns.end()) return std::nullopt;
  return it->second.notifier->value();
}

int CueListModel::rowOfCueId(const std::string& id) const {
  const auto it = _rowById.find(id);
  return it == _rowById.end() ? -1 : it->second;
}

QVariant CueListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows()) return {};
  const int row = index.row();
  const SimpleCue& cue = cueAt(row);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(cue.title());
    case AppearanceTextRole:
      return QString::fromStdString(appearanceAt(row).text);
    case CueIdRole:
      return QString::fromStdString(cue.id());
    case NeedleRole:
      return marksAt(row).highlighted();
    case DisplayNumberRole:
      return displayNumberAt(row);
    case ProgressRole: {
      const auto v = progressAt(row);
      return v ? QVariant(view_rules::progressFillFraction(*v)) : QVariant();
    }
    case CountdownRole: {
      const auto v = countdownAt(row);
      return v ? QVariant(*v) : QVariant();
    }
    case IsDividerRole:
      return cue.type() == CueType::actDivider;
    default:
      return {};
  }
}

}  // namespace corvane
