#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/task.h"
#include "app/execution/cue_action_result.h"
#include "app/models/show.h"
#include "app/models/simple_cue.h"

namespace corvane {

class CueActionDispatcher;
class CueExecutionHost;
class Loop;
class PlaylistNavigationService;
class ShowManagerService;

// The cue action dispatcher as the home controller drives it; the product's is
// CueDispatcherAdapter over CueActionDispatcher. Loop thread only.
class ICueDispatcher {
 public:
  virtual ~ICueDispatcher() = default;
  virtual Task<CueActionResult> dispatch(SimpleCue cue, int index, CueExecutionHost& host) = 0;
  virtual Task<void> stopAllModules(CueExecutionHost& host) = 0;
};

// The real dispatcher with one handler per cue kind.
class CueDispatcherAdapter final : public ICueDispatcher {
 public:
  explicit CueDispatcherAdapter(Loop& loop, std::string_view buildFlavor = "prod");
  ~CueDispatcherAdapter() override;
  Task<CueActionResult> dispatch(SimpleCue cue, int index, CueExecutionHost& host) override;
  Task<void> stopAllModules(CueExecutionHost& host) override;

 private:
  std::unique_ptr<CueActionDispatcher> _dispatcher;
};

// Which playlist of the active show follows the one on screen. Loop thread only.
class IHomeShowNavigation {
 public:
  virtual ~IHomeShowNavigation() = default;
  // None without an active show, for an id the show does not list, and for its last one.
  virtual std::optional<std::string> nextPlaylistId(const std::string& currentId) const = 0;
  // The first audio cue with a sound path of the next playlist; none when it cannot be read.
  virtual Task<std::optional<SimpleCue>> firstCueOfNextPlaylist(std::string currentId) = 0;
};

// Over the screen's PlaylistNavigationService, which must outlive it.
class PlaylistNavigationAdapter final : public IHomeShowNavigation {
 public:
  explicit PlaylistNavigationAdapter(std::shared_ptr<PlaylistNavigationService> service)
      : _service(std::move(service)) {}
  std::optional<std::string> nextPlaylistId(const std::string& currentId) const override;
  Task<std::optional<SimpleCue>> firstCueOfNextPlaylist(std::string currentId) override;

 private:
  std::shared_ptr<PlaylistNavigationService> _service;
};

// The active show's module roster (control id -> module identity). Loop thread only.
class IModuleRosterStore {
 public:
  virtual ~IModuleRosterStore() = default;
  // Empty without an active show.
  virtual ModuleRoster activeRoster() const = 0;
  // Records the control's module identity in the active show, moving a previous control id's
  // entry (and its name) to it; the store saves when anything changed.
  virtual void updateModuleRoster(int controlId, int typeCode, int moduleIndex,
                                  std::optional<int> previousControlId) = 0;
};

// Over the show library.
class ShowLibraryRosterStore final : public IModuleRosterStore {
 public:
  explicit ShowLibraryRosterStore(ShowManagerService& library) : _library(library) {}
  ModuleRoster activeRoster() const override;
  void updateModuleRoster(int controlId, int typeCode, int moduleIndex, std::optional<int> previousControlId) override;

 private:
  ShowManagerService& _library;
};

// The buttons page's learn mode: while it listens, a GO is taken as the key being learned.
class IHomeLearnMode {
 public:
  virtual ~IHomeLearnMode() = default;
  virtual bool isListening() const = 0;
  virtual void reportLearnedKey(const std::string& key) = 0;
};

}  // namespace corvane
