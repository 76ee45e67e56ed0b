/*
 * Holds the poses and groups in memory and mirrors each list to the preference store as one JSON
 * array, rewritten whole on every save. load() fills both lists through readList, builds a default
 * group when there are poses but no groups, and drops group references to unknown poses. Groups
 * hold pose ids only, so a group's poses are looked up by id at each query. Most edits change
 * memory, save, then notify the listeners; addPose instead writes first and reloads.
 */
#include "app/vision/pose_gesture_manager.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "app/foundation/debug_print.h"
#include "platform/api/preference_store.h"

namespace corvane {

WallClock systemWallClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
}

PoseGestureManager& PoseGestureManager::instance() {
  static PoseGestureManager manager;
  return manager;
}

// An empty clock is replaced here, so _clock can be called without a check. A null store stays
// null and is resolved by store() at each use.
PoseGestureManager::PoseGestureManager(PreferenceStore* store, WallClock clock)
    : _store(store), _clock(clock ? std::move(clock) : systemWallClock()) {}

PreferenceStore& PoseGestureManager::store() const { return _store ? *_store : PreferenceStore::instance(); }

std::vector<PoseGesture> PoseGestureManager::activePoses() const {
  std::vector<PoseGesture> active;
  for (const auto& p : _poses) {
    if (p.isActive) active.push_back(p);
  }
  return active;
}

int PoseGestureManager::activePoseCount() const {
  return static_cast<int>(std::count_if(_poses.begin(), _poses.end(), [](const auto& p) { return p.isActive; }));
}

std::optional<PoseGroup> PoseGestureManager::groupById(const std::string& id) const {
  for (const auto& g : _groups) {
    if (g.id == id) return g;
  }
  return std::nullopt;
}

std::vector<PoseGesture> PoseGestureManager::posesOfGroup(const std::string& groupId) const {
  std::vector<PoseGesture> result;
  auto group = groupById(groupId);
  if (!group) return result;
  // The result follows the order of the group's ids, not that of the library. Ids without a pose
  // are passed over, and an unknown group gives an empty list.
  for (const auto& id : group->poseIds) {
    auto it = std::find_if(_poses.begin(), _poses.end(), [&](const auto& p) { return p.id == id; });
    if (it != _poses.end()) result.push_back(*it);
  }
  return result;
}

std::vector<PoseGesture> PoseGestureManager::activePosesOfGroup(const std::string& groupId) const {
  auto result = posesOfGroup(groupId);
  std::erase_if(result, [](const auto& p) { return !p.isActive; });
  return result;
}

template <typename T>
void PoseGestureManager::readList(const char* key, const char* backupKey, const char* itemError,
                                  const char* countLine, std::vector<T>& into) {
  auto& prefs = store();
  auto raw = prefs.value(key);
  if (!raw) return;
  // The raw value is copied as it was read, whatever its type. A failed copy is only logged, and
  // reading goes on.
  auto setAside = [&] {
    if (!prefs.setValue(backupKey, *raw)) debugPrint(std::string("Erro ao guardar cópia de ") + key);
  };
  const auto* text = std::get_if<std::string>(&*raw);
  if (!text) {
    setAside();
    throw PoseFormatError(std::string(key) + " is not text");
  }
  if (text->empty()) return;
  std::string error;
  auto parsed = json::parse(*text, &error);
  if (!parsed || !parsed->is_array()) {
    setAside();
    throw PoseFormatError(parsed ? std::string(key) + " is not a JSON array" : error);
  }
  // Cleared only once the text has parsed as an array, so a value refused above leaves the target
  // list as it was.
  into.clear();
  bool skipped = false;
  for (const auto& element : *parsed) {
    // A bad element costs only itself: the catch sits inside the loop, so the elements after it
    // are still read.
    try {
      into.push_back(T::fromJson(element));
    } catch (const std::exception& e) {
      skipped = true;
      debugPrint(std::string(itemError) + e.what());
    }
  }
  if (skipped) setAside();
  debugPrint(std::string(countLine) + std::to_string(into.size()));
}

void PoseGestureManager::load(bool forceReload) {
  if (_isLoaded && !forceReload) return;
  if (forceReload) {
    _poses.clear();
    _groups.clear();
    _isLoaded = false;
  }
  try {
    // Poses come first because the later steps compare groups with them. If this read throws, the
    // groups are neither read nor pruned, so no reference is judged against a pose list that
    // failed to load.
    readList(kPosesKey, kPosesBackupKey, "Erro ao carregar pose: ", "Poses carregadas: ", _poses);
    readList(kGroupsKey, kGroupsBackupKey, "Erro ao carregar grupo: ", "Grupos carregados: ", _groups);
    // Three poses and no groups give one group with three ids, in library order. It is saved at
    // once, so the next load finds it. A group list that is not a JSON array throws before this
    // point and is not replaced here.
    if (!_poses.empty() && _groups.empty()) {
      const auto now = _clock();
      PoseGroup group;
      group.id = "group_default_" + std::to_string(now);
      group.name = "Geral";
      for (const auto& p : _poses) group.poseIds.push_back(p.id);
      group.createdAt = now;
      _groups.push_back(group);
      saveGroups();
      debugPrint("Migração: " + std::to_string(_poses.size()) + " poses movidas para grupo \"Geral\"");
    }
    pruneOrphanReferences();
  } catch (const std::exception& e) {
    debugPrint(std::string("Erro ao carregar poses/grupos: ") + e.what());
  }
  // Set after a caught exception too, so a plain load() then returns early and only load(true)
  // reads the store again.
  _isLoaded = true;
  notify();
}

int PoseGestureManager::pruneOrphanReferences() {
  std::set<std::string> ids;
  for (const auto& p : _poses) ids.insert(p.id);
  int removed = 0;
  for (auto& group : _groups) {
    std::vector<std::string> kept;
    for (const auto& id : group.poseIds) {
      if (ids.count(id)) kept.push_back(id);
    }
    // With poses a and b, a group listing a, x, b, x keeps a, b and adds 4 - 2 = 2 to the count:
    // each repeated orphan is counted. Groups that lose nothing are left untouched, and without
    // any removal nothing is saved.
    if (kept.size() < group.poseIds.size()) {
      removed += static_cast<int>(group.poseIds.size() - kept.size());
      group = group.withPoseIds(std::move(kept));
    }
  }
  if (removed > 0) {
    saveGroups();
    notify();
    debugPrint("Referências órfãs removidas: " + std::to_string(removed));
  }
  return removed;
}

bool PoseGestureManager::addPose(const PoseGesture& pose) {
  if (!_isLoaded) load();
  // The change is made on a copy. The member list follows only through load(true) below, which
  // also notifies, so after a failed write memory shows what the store returns and not the unsaved
  // pose.
  auto next = _poses;
  auto it = std::find_if(next.begin(), next.end(), [&](const auto& p) { return p.id == pose.id; });
  if (it != next.end()) {
    *it = pose;
  } else {
    next.push_back(pose);
  }
  Json array = Json::array();
  for (const auto& p : next) array.push_back(p.toJson());
  const bool written = store().setText(kPosesKey, json::dump(array));
  load(true);
  return written;
}

void PoseGestureManager::removePose(const std::string& poseId) {
  std::erase_if(_poses, [&](const auto& p) { return p.id == poseId; });
  // The id leaves every group before either list is saved, so listeners never see a group that
  // still refers to the removed pose.
  for (auto& group : _groups) {
    if (std::find(group.poseIds.begin(), group.poseIds.end(), poseId) == group.poseIds.end()) continue;
    auto ids = group.poseIds;
    std::erase(ids, poseId);
    group = group.withPoseIds(std::move(ids));
  }
  savePoses();
  saveGroups();
  notify();
}

void PoseGestureManager::togglePoseActive(const std::string& poseId) {
  auto it = std::find_if(_poses.begin(), _poses.end(), [&](const auto& p) { return p.id == poseId; });
  if (it == _poses.end()) return;
  PoseGesture::Changes changes;
  changes.isActive = !it->isActive;
  *it = it->copyWith(changes);
  savePoses();
  notify();
}

PoseGroup PoseGestureManager::createGroup(const std::string& name) {
  const auto now = _clock();
  PoseGroup group;
  // With the clock at 1000 and two groups present the id is group_1000_2. The count keeps ids
  // apart when groups are created one after another within the same millisecond.
  group.id = "group_" + std::to_string(now) + "_" + std::to_string(_groups.size());
  group.name = name;
  group.createdAt = now;
  _groups.push_back(group);
  saveGroups();
  notify();
  debugPrint("Grupo criado: \"" + name + "\"");
  return group;
}

void PoseGestureManager::addPoseToGroup(const std::string& poseId, const std::string& groupId) {
  auto it = std::find_if(_groups.begin(), _groups.end(), [&](const auto& g) { return g.id == groupId; });
  if (it == _groups.end()) return;
  // A group holds an id once, so adding it again neither saves nor notifies. The id is not checked
  // against the library; pruning drops it later if no pose has it.
  if (std::find(it->poseIds.begin(), it->poseIds.end(), poseId) != it->poseIds.end()) return;
  auto ids = it->poseIds;
  ids.push_back(poseId);
  *it = it->withPoseIds(std::move(ids));
  saveGroups();
  notify();
}

// Writes the whole list. On failure the store's error is logged and the change stays in memory, so
// memory and store can differ until a later save succeeds.
bool PoseGestureManager::savePoses() {
  Json array = Json::array();
  for (const auto& p : _poses) array.push_back(p.toJson());
  if (store().setText(kPosesKey, json::dump(array))) return true;
  debugPrint("Erro ao salvar poses: " + store().lastError());
  return false;
}

bool PoseGestureManager::saveGroups() {
  Json array = Json::array();
  for (const auto& g : _groups) array.push_back(g.toJson());
  if (store().setText(kGroupsKey, json::dump(array))) return true;
  debugPrint("Erro ao salvar grupos: " + store().lastError());
  return false;
}

}  // namespace corvane
