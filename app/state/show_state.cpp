/*
 * Builds the show state, picks its active show and derives changed copies.
 */
#include "app/state/show_state.h"

namespace corvane {

ShowState::ShowState(std::vector<Show> shows, std::string activeShowId, bool isLoaded,
                     std::optional<std::string> errorMessage, std::optional<std::string> loadError)
    : _shows(std::move(shows)),
      _activeShowId(std::move(activeShowId)),
      _isLoaded(isLoaded),
      _errorMessage(std::move(errorMessage)),
      _loadError(std::move(loadError)) {}

std::optional<Show> ShowState::activeShow() const {
  for (const auto& show : _shows) {
    if (show.id() == _activeShowId) return show;
  }
  if (_shows.empty()) return std::nullopt;
  // With shows A and B and the active id "C", this gives A, so the returned show's id can differ
  // from activeShowId().
  return _shows.front();
}

ShowState ShowState::copyWith(Changes c) const {
  // For the two error fields only the outer optional is tested; the inner one is moved in as it
  // is, so a given std::nullopt replaces the old text.
  return ShowState(c.shows ? std::move(*c.shows) : _shows, c.activeShowId ? std::move(*c.activeShowId) : _activeShowId,
                   c.isLoaded.value_or(_isLoaded), c.errorMessage ? std::move(*c.errorMessage) : _errorMessage,
                   c.loadError ? std::move(*c.loadError) : _loadError);
}

}  // namespace corvane
