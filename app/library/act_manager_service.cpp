/*
 * Cuts a flat cue list into acts at its divider cues and builds edited lists from those cuts.
 * Nothing about acts is stored: the methods that take a block index call splitIntoActs on the list
 * they are given, so an index holds only for that same list and must be worked out again after an
 * edit. Edits return a new list and leave the input alone. The clock supplies the stamps for new
 * ids, while the file system serves only the folder export, which does its work in the background.
 */
#include "app/library/act_manager_service.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/library/file_steps.h"
#include "app/library/library_file_system.h"
#include "app/texts/app_localizations.h"
#include "base/background.h"
#include "base/main_loop.h"

namespace corvane {

namespace fs = std::filesystem;

namespace {

using Cues = std::vector<SimpleCue>;

int sizeOf(const Cues& cues) {
  return static_cast<int>(cues.size());
}

// Half-open, [from, to); the bounds are not checked, so callers pass those of a block split from
// the same list.
Cues slice(const Cues& cues, int from, int to) {
  return Cues(cues.begin() + from, cues.begin() + to);
}

// Turns a block index into an act index by counting the acts ahead of it: behind a loose prefix,
// block 2 is act 1, counted from 0. The number of blocks as index gives the total of acts.
int actsBefore(const std::vector<ActBlock>& blocks, int index) {
  int count = 0;
  for (int i = 0; i < index && i < static_cast<int>(blocks.size()); ++i) {
    if (!blocks[static_cast<std::size_t>(i)].isLoose()) ++count;
  }
  return count;
}

bool validBlock(const std::vector<ActBlock>& blocks, int index) {
  return index >= 0 && index < static_cast<int>(blocks.size());
}

}  // namespace

std::string ActBlock::toString() const {
  return "ActBlock(pos=" + std::to_string(pos) + ", title=\"" + title + "\", cues=" + std::to_string(start) + ".." +
         std::to_string(end) + ", count=" + std::to_string(end - start) + ")";
}

// _clock reads _ownClock, which must therefore stay declared before it in the class. A clock or
// file system passed in is kept as a bare pointer and has to outlive the service.
ActManagerService::ActManagerService(Loop& loop, StampClock* clock, LibraryFileSystem* files)
    : _loop(loop),
      _ownClock(clock ? nullptr : std::make_unique<StampClock>(loop)),
      _clock(clock ? clock : _ownClock.get()),
      _files(files ? files : &LibraryFileSystem::real()) {}

ActManagerService& ActManagerService::instance() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static auto* shared = new ActManagerService(mainLoop());
  return *shared;
}

// Finds the dividers first, then lets each act run to the next divider or the end of the list.
// With 8 cues and dividers at indexes 2 and 5 it gives a loose block [0, 2), an act with start 3
// and end 5, and an act with start 6 and end 8. A divider with no cues after it gives start equal
// to end.
std::vector<ActBlock> ActManagerService::splitIntoActs(const Cues& cues) const {
  std::vector<ActBlock> blocks;
  if (cues.empty()) return blocks;
  std::vector<int> dividers;
  for (int i = 0; i < sizeOf(cues); ++i) {
    if (cues[static_cast<std::size_t>(i)].type() == CueType::actDivider) dividers.push_back(i);
  }
  if (dividers.empty()) {
    blocks.push_back({-1, kLooseId, kLooseTitle, 0, 0, sizeOf(cues), false});
    return blocks;
  }
  if (dividers.front() > 0) {
    blocks.push_back({-1, kLoosePrefixId, AppLocalizations::current()->preShowNoAct(), 0, 0, dividers.front(), false});
  }
  for (std::size_t i = 0; i < dividers.size(); ++i) {
    const int at = dividers[i];
    const SimpleCue& divider = cues[static_cast<std::size_t>(at)];
    const int end = i + 1 < dividers.size() ? dividers[i + 1] : sizeOf(cues);
    const auto& tags = divider.tags();
    ActBlock block;
    block.dividerIndex = at;
    block.id = divider.id();
    block.title = divider.title().empty() ? "Ato " + std::to_string(i + 1) : divider.title();
    block.pos = static_cast<int>(i + 1);
    block.start = at + 1;
    block.end = end;
    // Only the divider's tags decide; setActHidden marks the act's other cues too, but they are
    // not looked at here.
    block.hidden = std::find(tags.begin(), tags.end(), kHiddenTag) != tags.end();
    blocks.push_back(std::move(block));
  }
  return blocks;
}

int ActManagerService::countActs(const Cues& cues) const {
  return static_cast<int>(
      std::count_if(cues.begin(), cues.end(), [](const SimpleCue& c) { return c.type() == CueType::actDivider; }));
}

// With 8 cues and dividers at indexes 2 and 5, position 3 is the first divider and gives act 1,
// position 2 lies in the loose prefix and gives none, and position 20 gives act 2.
std::optional<ActBlock> ActManagerService::actAtPosition(const Cues& cues, int position) const {
  if (cues.empty() || position < 1) return std::nullopt;
  const int p = position - 1;
  const auto blocks = splitIntoActs(cues);
  const ActBlock* last = nullptr;
  for (const auto& block : blocks) {
    if (block.isLoose()) continue;
    if (block.dividerIndex <= p && p < block.end) return block;
    last = &block;
  }
  // Acts follow each other without gaps, so a position that matched none is either before the
  // first divider or past the end.
  if (last && p >= last->end) return *last;
  return std::nullopt;
}

Cues ActManagerService::actCues(const Cues& cues, int blockIndex) const {
  const auto blocks = splitIntoActs(cues);
  if (!validBlock(blocks, blockIndex)) return {};
  const ActBlock& block = blocks[static_cast<std::size_t>(blockIndex)];
  return slice(cues, block.isLoose() ? block.start : block.dividerIndex, block.end);
}

Cues ActManagerService::removeAct(const Cues& cues, int blockIndex) const {
  const auto blocks = splitIntoActs(cues);
  if (!validBlock(blocks, blockIndex) || blocks[static_cast<std::size_t>(blockIndex)].isLoose()) return cues;
  const ActBlock& block = blocks[static_cast<std::size_t>(blockIndex)];
  // The cut begins at the divider, not at start; otherwise an empty act would remain.
  Cues out = slice(cues, 0, block.dividerIndex);
  out.insert(out.end(), cues.begin() + block.end, cues.end());
  return out;
}

SimpleCue ActManagerService::makeDivider(std::string id, std::string title) {
  SimpleCue::Fields fields;
  fields.id = std::move(id);
  fields.type = CueType::actDivider;
  fields.title = std::move(title);
  return SimpleCue(std::move(fields));
}

Cues ActManagerService::ensureLeadingActDivider(const Cues& cues, const std::string& title) {
  if (cues.empty() || cues.front().type() == CueType::actDivider) return cues;
  Cues out;
  out.reserve(cues.size() + 1);
  out.push_back(makeDivider("act_auto_" + std::to_string(_clock->nextMillis()), title));
  out.insert(out.end(), cues.begin(), cues.end());
  return out;
}

// Works on act indexes, because loose cues always stay on top: e is where the act is, r where it
// goes once it has been taken out. With a loose prefix and acts A, B, C, from 1 and to 3 give e 0,
// t 2 and r 1, and the acts come out as B, A, C.
Cues ActManagerService::reorderAct(const Cues& cues, int from, int to) const {
  const auto blocks = splitIntoActs(cues);
  const int acts = actsBefore(blocks, static_cast<int>(blocks.size()));
  if (acts <= 1 || !validBlock(blocks, from) || blocks[static_cast<std::size_t>(from)].isLoose()) return cues;
  const int e = actsBefore(blocks, from);
  // `to` is counted with the moved act still in place, so a move down loses one when the act is
  // taken out. Dropping an act right behind itself (from 1, to 2) thus ends at its own spot and
  // changes nothing.
  const int t = std::clamp(from < to ? to - 1 : to, 0, static_cast<int>(blocks.size()));
  const int r = actsBefore(blocks, t);
  if (e == r) return cues;

  std::vector<Cues> loose;
  std::vector<Cues> actSlices;
  for (const auto& block : blocks) {
    if (block.isLoose()) {
      loose.push_back(slice(cues, block.start, block.end));
    } else {
      actSlices.push_back(slice(cues, block.dividerIndex, block.end));
    }
  }
  Cues moved = std::move(actSlices[static_cast<std::size_t>(e)]);
  actSlices.erase(actSlices.begin() + e);
  const int at = std::clamp(r, 0, static_cast<int>(actSlices.size()));
  actSlices.insert(actSlices.begin() + at, std::move(moved));

  Cues out;
  out.reserve(cues.size());
  for (const auto& part : loose) out.insert(out.end(), part.begin(), part.end());
  for (const auto& part : actSlices) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Index 0 puts the new cues ahead of even the loose prefix. New cues that do not begin with a
// divider join the act above the place where they land.
Cues ActManagerService::insertActCues(const Cues& cues, const Cues& newCues, int blockIndex) const {
  const auto blocks = splitIntoActs(cues);
  Cues out = cues;
  std::size_t at = 0;
  if (blockIndex <= 0) {
    at = 0;
  } else if (blockIndex >= static_cast<int>(blocks.size())) {
    at = out.size();
  } else {
    const ActBlock& block = blocks[static_cast<std::size_t>(blockIndex)];
    at = static_cast<std::size_t>(block.isLoose() ? block.start : block.dividerIndex);
  }
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), newCues.begin(), newCues.end());
  return out;
}

Cues ActManagerService::setActHidden(const Cues& cues, int blockIndex, bool hidden) const {
  const auto blocks = splitIntoActs(cues);
  if (!validBlock(blocks, blockIndex) || blocks[static_cast<std::size_t>(blockIndex)].isLoose()) return cues;
  const ActBlock& block = blocks[static_cast<std::size_t>(blockIndex)];
  Cues out = cues;
  for (int i = block.dividerIndex; i < block.end; ++i) {
    auto& cue = out[static_cast<std::size_t>(i)];
    // Rebuilt without repeats, keeping the first of each tag, so erasing one entry is enough to
    // remove the mark.
    std::vector<std::string> tags;
    for (const auto& tag : cue.tags()) {
      if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    }
    const auto mark = std::find(tags.begin(), tags.end(), kHiddenTag);
    if (hidden && mark == tags.end()) tags.emplace_back(kHiddenTag);
    if (!hidden && mark != tags.end()) tags.erase(mark);
    SimpleCue::Changes changes;
    changes.tags = std::move(tags);
    cue = cue.copyWith(changes);
  }
  return out;
}

Cues ActManagerService::duplicateCues(const Cues& cues, bool renameDividers) {
  return duplicateCuesAt(cues, _clock->nextMicros(), renameDividers);
}

// Works in two passes: all new ids exist before any cue is copied, so a target may point forward
// in the list. A target id that is not in the list stays as it is. The stamp keeps the ids of
// separate calls apart, the index those within one call.
Cues ActManagerService::duplicateCuesAt(const Cues& cues, std::int64_t stampMicros, bool renameDividers) {
  const std::string stamp = std::to_string(stampMicros);
  std::vector<std::string> newIds;
  std::vector<std::pair<std::string, std::string>> idMap;
  newIds.reserve(cues.size());
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const SimpleCue& cue = cues[i];
    const std::string type =
        cue.type() == CueType::unknown ? std::string("unknown") : std::string(cueTypeName(cue.type()));
    newIds.push_back(type + "_dup_" + stamp + "_" + std::to_string(i));
    const auto known = std::find_if(idMap.begin(), idMap.end(), [&](const auto& e) { return e.first == cue.id(); });
    if (known != idMap.end()) {
      // When an id occurs twice in the list, targets follow its last copy.
      known->second = newIds.back();
    } else {
      idMap.emplace_back(cue.id(), newIds.back());
    }
  }
  auto mapped = [&idMap](const std::string& id) {
    const auto it = std::find_if(idMap.begin(), idMap.end(), [&](const auto& e) { return e.first == id; });
    return it == idMap.end() ? id : it->second;
  };
  std::unique_ptr<AppLocalizations> texts;
  Cues out;
  out.reserve(cues.size());
  for (std::size_t i = 0; i < cues.size(); ++i) {
    auto reread = SimpleCue::fromJson(cues[i].toJson());
    // A cue that cannot be read back from its own JSON is copied directly.
    const SimpleCue& copy = reread ? reread.value() : cues[i];
    SimpleCue::Changes changes;
    changes.id = newIds[i];
    std::vector<std::string> targets;
    for (const auto& target : copy.targetIds()) targets.push_back(mapped(target));
    changes.targetIds = std::move(targets);
    if (renameDividers && copy.type() == CueType::actDivider) {
      if (!texts) texts = AppLocalizations::current();
      changes.title = texts->copyAct(copy.title());
    }
    out.push_back(copy.copyWith(changes));
  }
  return out;
}

Json ActManagerService::actToJson(const Cues& cues) {
  Json act = Json::object();
  act["version"] = 2;
  act["type"] = "corvane_act";
  act["cues"] = SimpleCue::listToJson(cues);
  return act;
}

Task<std::optional<std::string>> ActManagerService::exportActFolder(Cues cues, std::string targetFolder,
                                                                    std::string playlistFolder) {
  // The background work captures copies and this pointer rather than the service, so it does not
  // reach into the service's members from another thread.
  LibraryFileSystem* files = _files;
  const std::string text = json::dump(actToJson(cues));
  std::vector<std::string> names;
  for (const auto& cue : cues) {
    // Only the base name counts: the sound is looked up in the playlist's media folder, wherever
    // the cue's path points.
    if (!cue.path().empty()) names.push_back(fs::path(cue.path()).filename().string());
  }
  auto work = [files, text, names, targetFolder, playlistFolder]() -> std::optional<std::string> {
    try {
      file_steps::makeFolders(*files, targetFolder);
      const std::string actFile = (fs::path(targetFolder) / "act.json").string();
      file_steps::writeAtomically(*files, actFile, text, file_steps::Previous::drop);
      const std::string media = (fs::path(targetFolder) / "media").string();
      for (const auto& name : names) {
        // A base name that climbs or is empty names no file of the media folder.
        if (name.empty() || name == "." || name == "..") continue;
        const std::string source = (fs::path(playlistFolder) / "media" / name).string();
        // A missing sound is no failure: the export goes on and can still return the path of
        // act.json.
        if (files->kindOf(source) != EntryKind::file) continue;
        file_steps::makeFolders(*files, media);
        file_steps::copyFile(*files, source, (fs::path(media) / name).string());
      }
      return actFile;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  Task<std::optional<std::string>> exporting = runInBackground(_loop, std::move(work));
  std::optional<std::string> result = co_await std::move(exporting);
  co_return result;
}

}  // namespace corvane
