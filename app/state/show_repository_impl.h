#pragma once

#include "app/state/i_show_repository.h"

namespace corvane {

class ShowManagerService;

// The show repository over the show library service, which must outlive it.
class ShowRepositoryImpl final : public IShowRepository {
 public:
  explicit ShowRepositoryImpl(ShowManagerService& library) : _library(library) {}

  Task<void> load(std::string activePlaylistId, PlaylistNames playlistIndex) override;
  std::vector<Show> shows() const override;
  std::string activeShowId() const override;

 private:
  ShowManagerService& _library;
};

}  // namespace corvane
