#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "app/models/cue_type.h"
#include "app/models/json_type_error.h"
#include "app/models/parent_type.h"
#include "app/models/result.h"

namespace corvane {

// One cue of a playlist, whatever it does. A SimpleCue is a handle to one immutable record:
// copying the handle keeps the same cue, every change makes a new cue through copyWith.
//
// Cues compare by identity, not by content: two handles are == when they share one record
// (a cue and its copies by assignment, or a rule that returned "the same cue"). Code that looks
// a cue up compares ids. The record is never changed after construction, so handles may be read
// from any thread.
class SimpleCue {
 public:
  // Every field of a cue, in declaration order, with the value a cue created in code gets
  // when its creator leaves the field alone. `id`, `type`, `title` and `path` are the ones a
  // creator is expected to give.
  struct Fields {
    std::string id{};
    CueType type = CueType::audio;
    std::string title{};
    std::string subtitle{};
    std::string path{};
    std::optional<std::string> channel{};
    std::optional<std::string> groupId{};
    std::optional<std::string> parentId{};
    std::optional<std::string> targetId{};
    std::vector<std::string> targetIds{};
    bool targetAll = false;
    bool finishLoop = false;
    double volume = 1.0;
    std::optional<std::string> volumePreset{};
    double balance = 0.0;
    bool loop = false;
    int loopCount = 0;
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    double startAt = 0.0;
    double endAt = 0.0;
    bool hasError = false;
    // A JSON object, or null for none; shared, never changed, between a cue and its copies.
    std::shared_ptr<const Json> moduleParams{};
    bool isChild = false;
    ParentType parentType = ParentType::none;
    std::int64_t delayMs = 0;
    std::int64_t nextDelayMs = 0;
    std::optional<std::string> visualGroup{};
    bool notifyDelay = false;
    bool isLocked = false;
    bool protectUntilFinished = false;
    bool triggerNext = false;
    bool triggerNextInstant = false;
    std::vector<std::string> tags{};
    std::optional<std::int64_t> colorValue{};
    // For an unknown cue, the type text that was read; written back in its place.
    std::optional<std::string> rawType{};
  };

  // The named, optional arguments of copyWith. A clear flag wins over a value given for the
  // same field. `start`/`startAtSeconds` both set startAt (start first), `end`/`endAtSeconds`
  // both set endAt. Channel, group, parent, isChild, parentType, notifyDelay and rawType
  // cannot be changed; visualGroup can only be cleared.
  struct Changes {
    std::optional<std::string> id{};
    std::optional<CueType> type{};
    std::optional<std::string> title{};
    std::optional<std::string> subtitle{};
    std::optional<std::string> path{};
    std::optional<std::string> targetId{};
    std::optional<std::vector<std::string>> targetIds{};
    std::optional<bool> targetAll{};
    std::optional<bool> finishLoop{};
    std::optional<double> volume{};
    std::optional<std::string> volumePreset{};
    std::optional<double> balance{};
    std::optional<bool> loop{};
    std::optional<int> loopCount{};
    std::optional<double> fadeIn{};
    std::optional<double> fadeOut{};
    std::optional<double> start{};
    std::optional<double> startAtSeconds{};
    std::optional<double> end{};
    std::optional<double> endAtSeconds{};
    std::optional<bool> hasError{};
    // Null means "not given" (keep the old map); a cue's map cannot be cleared by copyWith.
    std::shared_ptr<const Json> moduleParams{};
    std::optional<std::int64_t> delayMs{};
    std::optional<std::int64_t> nextDelayMs{};
    std::optional<bool> isLocked{};
    std::optional<bool> protectUntilFinished{};
    std::optional<bool> triggerNext{};
    std::optional<bool> triggerNextInstant{};
    std::optional<std::vector<std::string>> tags{};
    std::optional<std::int64_t> colorValue{};
    bool clearColorValue = false;
    bool clearTargetId = false;
    bool clearVisualGroup = false;
    bool clearVolumePreset = false;
  };

  explicit SimpleCue(Fields fields);
  // A cue of a record made elsewhere; whoever made it changes it no more.
  explicit SimpleCue(std::shared_ptr<const Fields> fields);
  SimpleCue(std::string id, CueType type, std::string title, std::string path);

  const Fields& fields() const { return *_d; }

  const std::string& id() const { return _d->id; }
  CueType type() const { return _d->type; }
  const std::string& title() const { return _d->title; }
  const std::string& subtitle() const { return _d->subtitle; }
  const std::string& path() const { return _d->path; }
  const std::optional<std::string>& channel() const { return _d->channel; }
  const std::optional<std::string>& groupId() const { return _d->groupId; }
  const std::optional<std::string>& parentId() const { return _d->parentId; }
  const std::optional<std::string>& targetId() const { return _d->targetId; }
  const std::vector<std::string>& targetIds() const { return _d->targetIds; }
  bool targetAll() const { return _d->targetAll; }
  bool finishLoop() const { return _d->finishLoop; }
  double volume() const { return _d->volume; }
  const std::optional<std::string>& volumePreset() const { return _d->volumePreset; }
  double balance() const { return _d->balance; }
  bool loop() const { return _d->loop; }
  int loopCount() const { return _d->loopCount; }
  double fadeIn() const { return _d->fadeIn; }
  double fadeOut() const { return _d->fadeOut; }
  double startAt() const { return _d->startAt; }
  double endAt() const { return _d->endAt; }
  bool hasError() const { return _d->hasError; }
  // The parameter object, or nullptr when the cue has none.
  const Json* moduleParams() const { return _d->moduleParams.get(); }
  const std::shared_ptr<const Json>& sharedModuleParams() const { return _d->moduleParams; }
  bool isChild() const { return _d->isChild; }
  ParentType parentType() const { return _d->parentType; }
  std::int64_t delayMs() const { return _d->delayMs; }
  std::int64_t nextDelayMs() const { return _d->nextDelayMs; }
  const std::optional<std::string>& visualGroup() const { return _d->visualGroup; }
  bool notifyDelay() const { return _d->notifyDelay; }
  bool isLocked() const { return _d->isLocked; }
  bool protectUntilFinished() const { return _d->protectUntilFinished; }
  bool triggerNext() const { return _d->triggerNext; }
  bool triggerNextInstant() const { return _d->triggerNextInstant; }
  const std::vector<std::string>& tags() const { return _d->tags; }
  const std::optional<std::int64_t>& colorValue() const { return _d->colorValue; }
  const std::optional<std::string>& rawType() const { return _d->rawType; }

  // Always a new cue; nothing is checked or clamped.
  SimpleCue copyWith(const Changes& changes) const;

  // The stored form: keys in their fixed order, reals written as reals, the audio-module
  // legacy parameters migrated away first.
  Json toJson() const;

  // Reads one stored cue object. Missing keys are defaulted and numbers clamped; a value of
  // the wrong JSON kind in a checked key fails the whole cue. The result is already migrated.
  static Result<SimpleCue, JsonTypeError> fromJson(const Json& object);

  // A JSON array of cue objects, in list order.
  static Json listToJson(const std::vector<SimpleCue>& cues);
  // The compact text of listToJson(cues) as json::dump writes it, byte for byte, written
  // directly: saving a long playlist need not build and tear down a JSON tree.
  static std::string dumpList(const std::vector<SimpleCue>& cues);
  // The cues of a JSON text holding one list of cue objects: what listFromJson(json::parse(text))
  // gives, failures included (a syntax error fails too), without building the whole tree.
  static Result<std::vector<SimpleCue>, JsonTypeError> parseList(std::string_view text);
  // A playlist file's text read by the rules for stored lists, in one pass and without the
  // JSON tree: the older form [{"cues": [...]}, ...] is unwrapped (the first element's last
  // "cues" member, whatever else the array holds), cues of the retired type "play" are dropped,
  // and every other element must be an object that fromJson reads. Keys and texts are judged
  // as decoded, so an escaped spelling counts as what it spells.
  template <class Cue>
  struct StoredListOf {
    // False when the text is not one JSON array (a syntax error, nesting deeper than
    // json::kMaxDepth, another kind of value), with `why`; nothing else is set then.
    bool isList = false;
    std::string why;
    // The array itself has no element (an unwrapped list can be empty without this).
    bool storedEmpty = false;
    // What fails the list, in this order: a "cues" member that is not a list, the first element
    // that is not an object, the first cue that fromJson refuses. No cues are kept with it.
    std::optional<JsonTypeError> fault;
    std::vector<Cue> cues;
  };
  using StoredList = StoredListOf<SimpleCue>;
  static StoredList readStoredList(std::string_view text);
  // The same read with each cue left as its record, for a caller that completes it (a sound
  // path resolved, say) before making it a cue: no cue is built twice.
  // `made`, when given, sees each record as it is made, while the read goes on; the record
  // is dropped from the result if a fault is found later. A large text is read in parts on
  // the worker pool, so `made` may be called on other threads, though never twice at once,
  // and may see records of a read that is then made again in one pass.
  using StoredFields = StoredListOf<std::shared_ptr<Fields>>;
  static StoredFields readStoredFields(std::string_view text,
                                       const std::function<void(const std::shared_ptr<Fields>&)>& made = {});
  // Reads every element of a JSON array with fromJson; the first element that is not an
  // object or does not read fails the whole list (its position is in the message).
  static Result<std::vector<SimpleCue>, JsonTypeError> listFromJson(const Json& array);

  // Identity: the same record.
  friend bool operator==(const SimpleCue& a, const SimpleCue& b) { return a._d == b._d; }

 private:
  std::shared_ptr<const Fields> _d;
};

}  // namespace corvane
