#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/alive_token.h"
#include "base/state_holder.h"
#include "base/completer.h"
#include "app/state/show_state.h"
#include "app/storage/playlist_index.h"

namespace corvane {

class IShowRepository;

// Load the show library for these playlists and publish it. The sender may wait on
// `completer`, which ends with the load's error when it failed.
struct ShowLoadRequested {
  PlaylistNames playlistIndex;
  std::string activePlaylistId;
  std::optional<Completer> completer{};
  bool operator==(const ShowLoadRequested&) const = default;
};

// The shows and the active show for the home screen. Shows are changed through the show
// library service; this holder only loads and publishes them. A load waits for the library,
// so a later request may overlap it; each publishes when it ends. Loop thread only.
class ShowBloc final : public Bloc<ShowState> {
 public:
  explicit ShowBloc(std::shared_ptr<IShowRepository> repository);

 private:
  static Task<void> runLoad(std::shared_ptr<IShowRepository> repository, AliveToken alive, ShowBloc* self,
                            ShowLoadRequested event);
  void publishLoaded(bool clearError);
  void publishFailure(std::exception_ptr error);

  std::shared_ptr<IShowRepository> _repository;
  AliveFlag _alive;
};

}  // namespace corvane
