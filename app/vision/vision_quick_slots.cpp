/*
 * Keeps one pose for each of the go, stop and back slots in memory and mirrors it as JSON text in
 * the preference store. load fills the array from the store; assignSlot and clearSlot change the
 * array first, then the store, and tell listeners only once the write has succeeded. Array places
 * come from the enum value, which has to stay 0 for go, 1 for stop and 2 for back.
 */
#include "app/vision/vision_quick_slots.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/foundation/debug_print.h"
#include "platform/api/preference_store.h"

namespace corvane {

namespace {
constexpr VisionSlot kSlots[] = {VisionSlot::go, VisionSlot::stop, VisionSlot::back};
}

VisionQuickSlots& VisionQuickSlots::instance() {
  static VisionQuickSlots slots;
  return slots;
}

PreferenceStore& VisionQuickSlots::store() const { return _store ? *_store : PreferenceStore::instance(); }

// Saved poses are found again by these keys, so after a key change the pose stored under the old
// one is no longer read.
const char* VisionQuickSlots::slotKey(VisionSlot slot) {
  switch (slot) {
    case VisionSlot::go: return "corvane_vision_slot_go";
    case VisionSlot::stop: return "corvane_vision_slot_stop";
    case VisionSlot::back: return "corvane_vision_slot_back";
  }
  return "";
}

const char* VisionQuickSlots::slotLabel(VisionSlot slot) {
  switch (slot) {
    case VisionSlot::go: return "GO";
    case VisionSlot::stop: return "STOP";
    case VisionSlot::back: return "VOLTAR";
  }
  return "";
}

PoseActionType VisionQuickSlots::slotActionType(VisionSlot slot) {
  switch (slot) {
    case VisionSlot::go: return PoseActionType::go;
    case VisionSlot::stop: return PoseActionType::stop;
    case VisionSlot::back: return PoseActionType::back;
  }
  return PoseActionType::go;
}

std::optional<PoseGesture> VisionQuickSlots::readSlot(const PreferenceStore& store, VisionSlot slot) {
  const char* key = slotKey(slot);
  // An absent or empty value means an empty slot. A value of another type, broken JSON or a pose
  // that makes fromJson throw is logged and also read as empty, so one bad slot does not keep load
  // from filling the others.
  try {
    auto raw = store.value(key);
    if (!raw) return std::nullopt;
    const auto* text = std::get_if<std::string>(&*raw);
    if (!text) throw PoseFormatError("not text");
    if (text->empty()) return std::nullopt;
    std::string error;
    auto parsed = json::parse(*text, &error);
    if (!parsed) throw PoseFormatError(error);
    if (!parsed->is_object()) throw PoseFormatError("not a JSON object");
    return PoseGesture::fromJson(*parsed);
  } catch (const std::exception& e) {
    debugPrint(std::string("[VisionQuickSlots] falha ao ler ") + key + ": " + e.what());
    return std::nullopt;
  }
}

void VisionQuickSlots::load() {
  const auto& prefs = store();
  for (auto slot : kSlots) _slots[index(slot)] = readSlot(prefs, slot);
  _isLoaded = true;
}

void VisionQuickSlots::assignSlot(VisionSlot slot, const PoseGesture& pose) {
  // The slot decides the action type and the name, whatever the pose brought: a pose assigned to
  // back is stored as VOLTAR with the back type.
  PoseAction::Changes actionChanges;
  actionChanges.type = slotActionType(slot);
  PoseGesture::Changes changes;
  changes.action = pose.action.copyWith(actionChanges);
  changes.name = slotLabel(slot);
  auto slotPose = pose.copyWith(changes);
  _slots[index(slot)] = slotPose;
  auto& prefs = store();
  if (!prefs.setText(slotKey(slot), json::dump(slotPose.toJson()))) {
    throw std::runtime_error("could not store the " + std::string(slotLabel(slot)) + " slot: " + prefs.lastError());
  }
  _isLoaded = true;
  _listeners.notify();
  debugPrint(std::string("[VisionQuickSlots] slot ") + slotLabel(slot) + " salvo");
}

void VisionQuickSlots::clearSlot(VisionSlot slot) {
  _slots[index(slot)].reset();
  auto& prefs = store();
  if (!prefs.remove(slotKey(slot))) {
    throw std::runtime_error("could not clear the " + std::string(slotLabel(slot)) + " slot: " + prefs.lastError());
  }
  _listeners.notify();
  debugPrint(std::string("[VisionQuickSlots] slot ") + slotLabel(slot) + " limpo");
}

std::vector<PoseGesture> VisionQuickSlots::slotPoses() const {
  std::vector<PoseGesture> poses;
  for (const auto& slot : _slots) {
    if (slot) poses.push_back(*slot);
  }
  return poses;
}

}  // namespace corvane
