// ShowEdits: the changes one operation made to the library in memory, and their undo on the
// library as it stands later, which keeps what other operations changed meanwhile.
#include <algorithm>
#include <map>
#include <set>

#include "app/library/show_manager_service.h"

namespace corvane {

namespace {

using Ids = std::vector<std::string>;

bool contains(const Ids& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// `current` without the ids the step added, and with the ids it removed put back after the
// nearest id that stood before them and still stands (first when none does).
Ids undoIds(const Ids& before, const Ids& after, Ids current) {
  if (current == after) return before;
  std::erase_if(current, [&](const std::string& id) { return contains(after, id) && !contains(before, id); });
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::string& id = before[i];
    if (contains(after, id) || contains(current, id)) continue;
    auto at = current.begin();
    for (std::size_t j = i; j-- > 0;) {
      auto found = std::find(current.begin(), current.end(), before[j]);
      if (found != current.end()) {
        at = found + 1;
        break;
      }
    }
    current.insert(at, id);
  }
  return current;
}

template <typename T>
T undoValue(const T& before, const T& after, const T& current) {
  return current == after ? before : current;
}

const Show* findIn(const std::vector<Show>& shows, const std::string& id) {
  for (const auto& show : shows) {
    if (show.id() == id) return &show;
  }
  return nullptr;
}

Ids idsOf(const std::vector<Show>& shows) {
  Ids ids;
  for (const auto& show : shows) ids.push_back(show.id());
  return ids;
}

// The ids of `order` that are in `keep`, in the order of `order`.
Ids restricted(const Ids& order, const std::set<std::string>& keep) {
  Ids out;
  for (const auto& id : order) {
    if (keep.count(id)) out.push_back(id);
  }
  return out;
}

ShowManagerSnapshot undoStep(const ShowManagerSnapshot& before, const ShowManagerSnapshot& after,
                             ShowManagerSnapshot current) {
  // Shows the step made go; shows it changed get back what it changed, field by field.
  std::erase_if(current.shows, [&](const Show& show) {
    return findIn(after.shows, show.id()) && !findIn(before.shows, show.id());
  });
  for (auto& show : current.shows) {
    const Show* was = findIn(before.shows, show.id());
    const Show* made = findIn(after.shows, show.id());
    if (!was || !made || *was == *made) continue;
    show = Show(show.id(), undoValue(was->name(), made->name(), show.name()),
                undoIds(was->playlistIds(), made->playlistIds(), show.playlistIds()),
                undoValue(was->createdAt(), made->createdAt(), show.createdAt()),
                undoValue(was->notes(), made->notes(), show.notes()),
                undoValue(was->moduleNames(), made->moduleNames(), show.moduleNames()),
                undoValue(was->moduleRoster(), made->moduleRoster(), show.moduleRoster()));
  }
  // Shows the step removed come back before the nearest show that followed them.
  const Ids beforeOrder = idsOf(before.shows);
  for (std::size_t i = 0; i < before.shows.size(); ++i) {
    const Show& gone = before.shows[i];
    if (findIn(after.shows, gone.id()) || findIn(current.shows, gone.id())) continue;
    auto at = current.shows.end();
    for (std::size_t j = i + 1; j < before.shows.size(); ++j) {
      auto found = std::find_if(current.shows.begin(), current.shows.end(),
                                [&](const Show& s) { return s.id() == beforeOrder[j]; });
      if (found != current.shows.end()) {
        at = found;
        break;
      }
    }
    current.shows.insert(at, gone);
  }
  // An order the step changed goes back, in the places those shows take now, unless others
  // reordered them since.
  std::set<std::string> common;
  for (const auto& show : before.shows) {
    if (findIn(after.shows, show.id()) && findIn(current.shows, show.id())) common.insert(show.id());
  }
  const Ids wasOrder = restricted(beforeOrder, common);
  const Ids madeOrder = restricted(idsOf(after.shows), common);
  if (wasOrder != madeOrder && restricted(idsOf(current.shows), common) == madeOrder) {
    std::map<std::string, Show> byId;
    for (const auto& show : current.shows) {
      if (common.count(show.id())) byId.emplace(show.id(), show);
    }
    std::size_t next = 0;
    for (auto& show : current.shows) {
      if (common.count(show.id())) show = byId.at(wasOrder[next++]);
    }
  }
  if (current.activeShowId == after.activeShowId && before.activeShowId != after.activeShowId &&
      (before.activeShowId.empty() || findIn(current.shows, before.activeShowId))) {
    current.activeShowId = before.activeShowId;
  }
  if (!current.activeShowId.empty() && !findIn(current.shows, current.activeShowId)) {
    current.activeShowId = current.shows.empty() ? "" : current.shows.front().id();
  }
  return current;
}

}  // namespace

void ShowEdits::record(ShowManagerSnapshot before, ShowManagerSnapshot after) {
  if (before == after) return;
  _steps.emplace_back(std::move(before), std::move(after));
}

ShowManagerSnapshot ShowEdits::undoneOn(ShowManagerSnapshot current) const {
  for (auto it = _steps.rbegin(); it != _steps.rend(); ++it) current = undoStep(it->first, it->second, std::move(current));
  return current;
}

void ShowManagerService::undo(const ShowEdits& edits) {
  if (edits.empty()) return;
  ShowManagerSnapshot next = edits.undoneOn(snapshot());
  if (next == snapshot()) return;
  _shows = std::move(next.shows);
  _activeShowId = std::move(next.activeShowId);
  scheduleSave();
}

}  // namespace corvane
