#include "app/state/show_bloc.h"

#include <exception>

#include "base/async.h"
#include "app/state/i_show_repository.h"
#include "app/texts/app_localizations.h"

namespace corvane {

ShowBloc::ShowBloc(std::shared_ptr<IShowRepository> repository)
    : Bloc<ShowState>(ShowState()), _repository(std::move(repository)) {
  on<ShowLoadRequested>([this](const ShowLoadRequested& e) { spawn(runLoad(_repository, _alive.token(), this, e)); });
}

Task<void> ShowBloc::runLoad(std::shared_ptr<IShowRepository> repository, AliveToken alive, ShowBloc* self,
                             ShowLoadRequested event) {
  std::exception_ptr error;
  try {
    Task<void> loading = repository->load(event.activePlaylistId, event.playlistIndex);
    co_await std::move(loading);
    // A holder closed or gone meanwhile publishes nothing; the sender still hears the end.
    if (alive) self->publishLoaded(event.completer.has_value());
  } catch (...) {
    error = std::current_exception();
  }
  if (error && alive) self->publishFailure(error);
  if (event.completer) {
    if (error) {
      event.completer->completeError(error);
    } else {
      event.completer->complete();
    }
  }
}

void ShowBloc::publishLoaded(bool clearError) {
  ShowState::Changes changes{
      .shows = _repository->shows(), .activeShowId = _repository->activeShowId(), .isLoaded = true};
  if (clearError) {
    changes.errorMessage.emplace(std::nullopt);
    changes.loadError.emplace(std::nullopt);
  }
  publish(state().copyWith(std::move(changes)));
}

void ShowBloc::publishFailure(std::exception_ptr error) {
  // The message in the language of this moment, and the error's own text beside it for a
  // notice that must follow a later change of language.
  const auto texts = AppLocalizations::current();
  const std::string cause = describeException(error);
  publish(state().copyWith({.errorMessage = std::optional<std::string>(texts->failedToLoadShows(cause)),
                            .loadError = std::optional<std::string>(cause)}));
}

}  // namespace corvane
