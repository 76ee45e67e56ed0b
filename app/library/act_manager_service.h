#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/library/act_block.h"
#include "app/library/stamp_clock.h"
#include "app/models/simple_cue.h"
#include "base/json.h"
#include "base/task.h"

namespace corvane {

class LibraryFileSystem;
class Loop;

// The operations on the acts of a cue list: a list in, a new list (or a description of its
// acts) out; the caller saves what it gets back. Block indexes are positions in the list that
// splitIntoActs gives for the same cues (the loose prefix, when there is one, is block 0).
// Indexes out of range and loose blocks where an act is needed give an unchanged copy (or an
// empty list), never a failure. Loop thread only (the ids it makes come from its clock).
class ActManagerService {
 public:
  static constexpr const char* kHiddenTag = "corvane:hidden";
  static constexpr const char* kLooseId = "act_loose";
  static constexpr const char* kLoosePrefixId = "act_loose_prefix";
  static constexpr const char* kLooseTitle = "Sem ato";

  // Without a clock it keeps one of its own over `loop`; without a file system it uses the
  // machine's.
  explicit ActManagerService(Loop& loop, StampClock* clock = nullptr, LibraryFileSystem* files = nullptr);
  ActManagerService(const ActManagerService&) = delete;
  ActManagerService& operator=(const ActManagerService&) = delete;

  // Over the main loop; made on first use.
  static ActManagerService& instance();

  std::vector<ActBlock> splitIntoActs(const std::vector<SimpleCue>& cues) const;
  int countActs(const std::vector<SimpleCue>& cues) const;
  // The act holding the cue at `position` (counted from 1; a divider belongs to its act);
  // past the end of the list, the last act; none in the loose prefix or without dividers.
  std::optional<ActBlock> actAtPosition(const std::vector<SimpleCue>& cues, int position) const;
  std::vector<SimpleCue> actCues(const std::vector<SimpleCue>& cues, int blockIndex) const;
  std::vector<SimpleCue> removeAct(const std::vector<SimpleCue>& cues, int blockIndex) const;
  // The list itself when it is empty or begins with a divider; else a copy with a new
  // divider "act_auto_<ms>" titled `title` on top.
  std::vector<SimpleCue> ensureLeadingActDivider(const std::vector<SimpleCue>& cues, const std::string& title);
  // Moves the act at `from` before the block at `to` (`to` = number of blocks: after the last
  // act). Loose blocks stay on top.
  std::vector<SimpleCue> reorderAct(const std::vector<SimpleCue>& cues, int from, int to) const;
  // Inserts before block `blockIndex` (0 or less: on top; past the blocks: at the end).
  std::vector<SimpleCue> insertActCues(const std::vector<SimpleCue>& cues, const std::vector<SimpleCue>& newCues,
                                       int blockIndex) const;
  std::vector<SimpleCue> setActHidden(const std::vector<SimpleCue>& cues, int blockIndex, bool hidden) const;
  // Copies as a save and a reload would give them, with new ids "<type>_dup_<µs>_<i>" and
  // target lists pointing at the copies; dividers titled with copyAct when renameDividers.
  std::vector<SimpleCue> duplicateCues(const std::vector<SimpleCue>& cues, bool renameDividers = true);
  // duplicateCues with the microsecond stamp already taken; any thread (a long list is copied
  // on the thread pool).
  static std::vector<SimpleCue> duplicateCuesAt(const std::vector<SimpleCue>& cues, std::int64_t stampMicros,
                                                bool renameDividers);
  // The stamp duplicateCues takes: later than every earlier one of this service's clock.
  std::int64_t nextDuplicateStamp() { return _clock->nextMicros(); }

  // The act file "act.json": {"version":2,"type":"corvane_act","cues":[...]}.
  static Json actToJson(const std::vector<SimpleCue>& cues);
  // Writes "act.json" and copies the media of every cue with a path from the playlist
  // folder's "media" into the target folder's "media". The path of "act.json", or none when
  // any step failed (what was written stays).
  Task<std::optional<std::string>> exportActFolder(std::vector<SimpleCue> cues, std::string targetFolder,
                                                   std::string playlistFolder);

  // A new act divider with every field at its default: the title, nothing else.
  static SimpleCue makeDivider(std::string id, std::string title);

 private:
  Loop& _loop;
  std::unique_ptr<StampClock> _ownClock;
  StampClock* _clock;
  LibraryFileSystem* _files;
};

}  // namespace corvane
