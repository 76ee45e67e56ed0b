/*
 * Prepares recorder options, rates finished recordings, converts audio cues into pose actions and
 * drives the recorder page's state. The option factories describe a slot, a new extra gesture or a
 * repeated recording, and the model's constructor turns them into the first state. Later changes
 * go through update(), which publishes a modified copy. A picked audio file is copied into
 * storage, offered to the cue editor and, if accepted, becomes the current action; a copy that
 * nothing refers to is deleted again.
 */
#include "app/vision/vision_quick_recorder.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/vision/camera_service.h"
#include "app/vision/pose_gesture_manager.h"
#include "app/vision/vision_audio_storage.h"
#include "app/vision/vision_quick_slots.h"
#include "app/vision/vision_service.h"
#include "app/vision/vision_setup_sheet_state.h"
#include "base/async.h"
#include "base/json.h"
#include "base/one_shot.h"

namespace corvane {

namespace {

constexpr const char* kExtraGestureName = "Gesto extra";
constexpr const char* kExtraGestureIcon = "auto_awesome_motion";

// The return after the switch serves values outside the three slots, as in slotIcon().
std::uint32_t slotColor(VisionSlot slot) {
  switch (slot) {
    case VisionSlot::go: return kRecorderGreen;
    case VisionSlot::stop: return kRecorderRed;
    case VisionSlot::back: return kRecorderBlue;
  }
  return kRecorderAmber;
}

const char* slotIcon(VisionSlot slot) {
  switch (slot) {
    case VisionSlot::go: return "play_arrow";
    case VisionSlot::stop: return "stop";
    case VisionSlot::back: return "skip_previous";
  }
  return kExtraGestureIcon;
}

// Text of whitespace alone gives an empty string. For "  Onda " first is 2 and last is 5, so four
// characters from index 2 are kept.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Deletes a copied file unless a stored pose or the page's current action still plays it.
void discardAudioIfUnused(const std::string& path, PoseGestureManager& library, VisionAudioStorage& storage,
                          const std::optional<std::string>& currentPath) {
  if (path.empty()) return;
  try {
    // An unloaded library could show no poses, and a file that a stored pose plays would then look
    // unused and be deleted.
    if (!library.isLoaded()) library.load();
    for (const auto& pose : library.poses()) {
      if (pose.action.type == PoseActionType::playAudio && pose.action.audioPath == path) return;
    }
    if (currentPath == path) return;
    if (!storage.isLoaded()) storage.init();
    storage.deleteAudio(path);
  } catch (...) {
    // The copy then stays in the audio folder; nothing is lost.
  }
}

}  // namespace

QuickRecorderOptions QuickRecorderOptions::forSlot(VisionSlot slot) {
  QuickRecorderOptions o;
  o.slot = slot;
  return o;
}

// Also the base for fromSheetRequest() and rerecordExtraGesture(), which overwrite fields but keep
// this icon and colour.
QuickRecorderOptions QuickRecorderOptions::newExtraGesture() {
  QuickRecorderOptions o;
  o.initialName = kExtraGestureName;
  o.icon = kExtraGestureIcon;
  o.color = kRecorderAmber;
  o.initialAction = defaultPoseAction(PoseActionType::playAudio);
  o.blockedActionTypes = {PoseActionType::go, PoseActionType::stop, PoseActionType::back};
  o.isExtraGesture = true;
  return o;
}

QuickRecorderOptions QuickRecorderOptions::fromSheetRequest(const VisionRecorderRequest& request) {
  // A slot decides alone: the request's other fields are not read.
  if (request.slot) return forSlot(*request.slot);
  QuickRecorderOptions o = newExtraGesture();
  o.initialName = request.initialName;
  o.initialAction = request.initialAction;
  o.existingPoseId = request.existingPoseId;
  o.existingCreatedAt = request.existingCreatedAt;
  o.blockedActionTypes = {request.blockedActionTypes.begin(), request.blockedActionTypes.end()};
  o.isExtraGesture = request.isExtraGesture;
  return o;
}

QuickRecorderOptions QuickRecorderOptions::rerecordExtraGesture(const PoseGesture& pose) {
  QuickRecorderOptions o = newExtraGesture();
  o.initialName = pose.name;
  o.initialAction = pose.action;
  // The id and creation time travel with the options, which ties the new recording to the existing
  // pose.
  o.existingPoseId = pose.id;
  o.existingCreatedAt = pose.createdAt;
  return o;
}

// The limits are inclusive: 8 samples with mean 0.10 and consistency 0.70 still pass. maxDistance
// plays no part here.
bool isStableRecording(const PoseRecordingQualityReport& r) {
  // Written so that a distance that is not a number fails.
  return r.sampleCount >= 8 && r.meanDistance <= 0.10 && r.consistencyScore >= 0.70;
}

// Looser on mean and consistency but with a cap on maxDistance, so it does not contain
// isStableRecording(): mean 0.08, maximum 0.40 and consistency 0.80 is stable yet fails here.
bool isAcceptableRecording(const PoseRecordingQualityReport& r) {
  return r.sampleCount >= 8 && r.meanDistance <= 0.16 && r.maxDistance <= 0.32 && r.consistencyScore >= 0.45;
}

// The order matters. Fewer than 8 samples fail both tests below and would otherwise be reported as
// high variation, and a recording that passes both tests must get the stable verdict. Ten samples
// with mean 0.12, maximum 0.25 and consistency 0.60 give the amber one.
RecordingQualityVerdict recordingQualityVerdict(const PoseRecordingQualityReport& r) {
  if (r.sampleCount < 8) {
    return {"Poucas amostras",
            "Gravação salva, mas com poucas leituras. Se o gesto falhar no teste, grave novamente mais perto da "
            "câmera.",
            kRecorderDeepOrange};
  }
  if (isStableRecording(r)) {
    return {"Pose estável", "A gravação ficou consistente e segura para repetir no palco.", kRecorderGreen};
  }
  if (isAcceptableRecording(r)) {
    return {"Pose parecida, mas com variação", "Boa para uso real: a pose teve variação natural durante a captura.",
            kRecorderAmber};
  }
  return {"Variação alta", "Gravação salva com tolerância maior. Teste o gesto antes do show.", kRecorderDeepOrange};
}

std::string recordingQualityLine(const PoseRecordingQualityReport& r) {
  auto percent = [](double v) {
    // NaN and infinity have no usable rounded integer, so they show as 0. Finite values are not
    // clamped: 0.736 gives 74 and 1.2 gives 120.
    if (!std::isfinite(v)) return std::string("0");
    return std::to_string(static_cast<long long>(std::llround(v * 100)));
  };
  return "Estabilidade " + percent(r.consistencyScore) + "% | Orientação " + percent(r.spatialStabilityScore) + "%";
}

PoseAction defaultPoseAction(PoseActionType type) {
  // The struct's own defaults are the neutral values: stop all, no fade, full volume.
  return PoseAction(type);
}

SimpleCue buildGestureAudioCue(const std::string& storedPath, const std::string& title, std::int64_t nowMs) {
  SimpleCue::Fields f;
  f.id = "vision_audio_" + std::to_string(nowMs);
  f.type = CueType::audio;
  f.title = title.empty() ? std::string("Áudio do gesto") : title;
  f.subtitle = "Audio";
  f.path = storedPath;
  f.channel = "music";
  f.volume = 1.0;
  f.balance = 0.0;
  f.parentType = ParentType::none;
  return SimpleCue(std::move(f));
}

// The cue is stored twice: as single fields and as full JSON in audioCueJson. The path comes from
// the edited cue, so it can differ from the file that was imported.
PoseAction actionFromAudioCue(const SimpleCue& cue) {
  PoseAction a(PoseActionType::playAudio);
  a.stopAll = true;
  a.stopFadeOut = 0;
  a.audioPath = cue.path();
  a.audioTitle = cue.title();
  a.audioVolume = cue.volume();
  a.audioLoop = cue.loop();
  a.audioFadeIn = cue.fadeIn();
  a.audioFadeOut = cue.fadeOut();
  a.audioStartAt = cue.startAt();
  a.audioEndAt = cue.endAt();
  a.audioCueJson = json::dump(cue.toJson());
  a.moduleControlMode = "singleShot";
  return a;
}

// Types not listed, playAudio among them, get no panel; a newly added type falls there too until
// it is listed.
bool actionNeedsConfigPanel(PoseActionType type) {
  switch (type) {
    case PoseActionType::stopPlay:
    case PoseActionType::pause:
    case PoseActionType::adjustVolume:
    case PoseActionType::executeCue:
    case PoseActionType::sendModuleCommand: return true;
    default: return false;
  }
}

VisionQuickRecorderModel::VisionQuickRecorderModel(QuickRecorderServices services, QuickRecorderOptions options,
                                                   std::function<void(std::optional<PoseGesture>)> onDone)
    : StateHolder<QuickRecorderState>(QuickRecorderState{}),
      _s(std::move(services)),
      _options(std::move(options)),
      _onDone(std::move(onDone)) {
  // Without this check the line that sets currentAction would dereference an empty slot. It reads
  // _options because the parameter has already been moved from.
  if (!_options.slot && !_options.initialAction) {
    throw std::invalid_argument("a recording needs a slot or an initial action");
  }
  update([this](QuickRecorderState& st) {
    // A given action wins over the slot's default, whereas the name, colour and icon come from the
    // slot whenever there is one.
    st.currentAction = _options.initialAction ? *_options.initialAction
                                              : defaultPoseAction(VisionQuickSlots::slotActionType(*_options.slot));
    st.selectedActionType = st.currentAction.type;
    if (_options.slot) {
      st.nameText = VisionQuickSlots::slotLabel(*_options.slot);
      st.accent = slotColor(*_options.slot);
      st.iconName = slotIcon(*_options.slot);
    } else {
      st.nameText = _options.initialName.value_or(kExtraGestureName);
      st.accent = _options.color.value_or(kRecorderAmber);
      st.iconName = _options.icon.value_or(kExtraGestureIcon);
    }
    st.gestureName = gestureName(st.nameText);
    st.isExtraGesture = _options.isExtraGesture;
    // An extra gesture opens on the setup phase; a slot recording keeps the state's default phase.
    if (_options.isExtraGesture) st.phase = RecPhase::setup;
  });
}

VisionQuickRecorderModel::~VisionQuickRecorderModel() { close(); }

// The revision is set after the change has run, so the change cannot alter it. A change must not
// call update() itself: the outer copy was taken earlier and would overwrite the inner result.
void VisionQuickRecorderModel::update(const std::function<void(QuickRecorderState&)>& change) {
  QuickRecorderState next = state();
  change(next);
  next.revision = state().revision + 1;
  publish(std::move(next));
}

// A slot's name is fixed whatever was typed; otherwise blank text falls back to the extra-gesture
// name.
std::string VisionQuickRecorderModel::gestureName(const std::string& nameText) const {
  if (_options.slot) return VisionQuickSlots::slotLabel(*_options.slot);
  auto name = trimmed(nameText);
  return name.empty() ? std::string(kExtraGestureName) : name;
}

void VisionQuickRecorderModel::start() { spawn(startCamera()); }

// Samples, report and failure texts are cleared before the countdown, so the new take does not mix
// with the old one. Name and action stay.
void VisionQuickRecorderModel::retry() {
  if (isClosed()) return;
  _handSamples.clear();
  _bodySamples.clear();
  update([](QuickRecorderState& st) {
    st.lastReport.reset();
    st.failTitle.reset();
    st.failMessage.reset();
    st.handSampleCount = 0;
    st.bodySampleCount = 0;
  });
  startCountdown();
}

void VisionQuickRecorderModel::adjust() {
  if (isClosed()) return;
  update([](QuickRecorderState& st) { st.phase = RecPhase::setup; });
}

void VisionQuickRecorderModel::setName(const std::string& text) {
  if (isClosed()) return;
  // The typed text is kept as it is, spaces included, while gestureName holds the trimmed form.
  update([&](QuickRecorderState& st) {
    st.nameText = text;
    st.gestureName = gestureName(text);
  });
}

void VisionQuickRecorderModel::selectActionType(PoseActionType type) {
  if (isClosed() || _options.blockedActionTypes.count(type)) return;
  // Choosing a type replaces the whole action with its defaults, even when that type was already
  // selected.
  update([type](QuickRecorderState& st) {
    st.selectedActionType = type;
    st.currentAction = defaultPoseAction(type);
  });
}

// selectedActionType is left alone, so pass an action of the type already selected.
void VisionQuickRecorderModel::setAction(const PoseAction& action) {
  if (isClosed()) return;
  update([&](QuickRecorderState& st) { st.currentAction = action; });
}

void VisionQuickRecorderModel::pickAudio(AudioPickMode mode) {
  if (isClosed() || _picking) return;
  spawn(pickAudioTask(mode));
}

Task<void> VisionQuickRecorderModel::pickAudioTask(AudioPickMode mode) {
  // Taken before the first co_await: the page may be gone on resumption, and from then on members
  // may be touched only while the token is alive. The storage and library must outlive the page,
  // as the cleanup at the end still uses them.
  AliveToken alive = _alive.token();
  Loop& loop = _s.loop;
  VisionAudioStorage& storage = _s.audio;
  PoseGestureManager& library = _s.library;
  auto picker = mode == AudioPickMode::files ? _s.pickFromFiles : _s.pickFromSoundHub;
  auto editor = _s.editAudioCue;
  if (!picker) co_return;
  _picking = true;

  // Turns the picker's callback into a task that can be awaited; an empty result means nothing was
  // picked.
  OneShot<std::optional<RecorderAudioPick>> picked(loop);
  picker([picked](std::optional<RecorderAudioPick> result) mutable { picked.settle(std::move(result)); });
  Task<std::optional<RecorderAudioPick>> picking = picked.take();
  std::optional<RecorderAudioPick> result = co_await std::move(picking);
  // Nothing has been imported yet, so leaving here needs no cleanup.
  if (!alive) co_return;
  _picking = false;
  if (!result) co_return;

  // Declared outside the try block so that the cleanup below also knows the copy when a later step
  // throws.
  std::string stored;
  std::optional<std::string> failure;
  try {
    stored = storage.importPickedAudio(result->path, result->fileName);
    const std::string title = std::filesystem::path(result->fileName).stem().string();
    SimpleCue cue = buildGestureAudioCue(stored, title, loop.wallNow());
    std::optional<SimpleCue> answer;
    if (editor) {
      // Set again so that no second pick can begin while the editor is open. No suspension lies
      // between the alive check and this line, so the member is still valid.
      _picking = true;
      OneShot<std::optional<SimpleCue>> edited(loop);
      std::string folder = storage.audioDirectory();
      // The editor may call this after the page has closed, hence the token test before the model
      // is used.
      auto onError = [this, alive](std::string message) {
        if (alive) showWarning(message);
      };
      editor(cue, folder, onError,
             [edited](std::optional<SimpleCue> c) mutable { edited.settle(std::move(c)); });
      Task<std::optional<SimpleCue>> editing = edited.take();
      answer = co_await std::move(editing);
      if (alive) _picking = false;
    }
    // An empty answer leaves the current action unchanged.
    if (answer && alive) {
      PoseAction action = actionFromAudioCue(*answer);
      update([&](QuickRecorderState& st) {
        st.selectedActionType = PoseActionType::playAudio;
        st.currentAction = action;
      });
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure && alive) showWarning("Erro ao salvar áudio: " + *failure);
  // Runs after success, cancellation and failure alike. If the edit is cancelled, the new copy is
  // not in the current action and is deleted unless a stored pose plays it; if accepted with the
  // same path, it stays.
  if (!stored.empty()) {
    // Once the page is gone its current action went with it: only stored poses count.
    std::optional<std::string> current;
    if (alive) current = state().currentAction.audioPath;
    discardAudioIfUnused(stored, library, storage, current);
  }
}

void VisionQuickRecorderModel::showWarning(const std::string& text) {
  if (isClosed()) return;
  update([&](QuickRecorderState& st) {
    st.warning = text;
    // Lets an observer notice a second warning even when its text equals the first.
    ++st.warningSerial;
  });
}

}  // namespace corvane
