#include "app/state/show_state.h"

namespace corvane {

ShowState::ShowState(std::vector<Show> shows, std::string activeShowId, bool isLoaded,
                     std::optional<std::string> errorMessage)
    : _shows(std::move(shows)),
      _activeShowId(std::move(activeShowId)),
      _isLoaded(isLoaded),
      _errorMessage(std::move(errorMessage)) {}

std::optional<Show> ShowState::activeShow() const {
  for (const auto& show : _shows) {
    if (show.id() == _activeShowId) return show;
  }
  if (_shows.empty()) return std::nullopt;
  return _shows.front();
}

ShowState ShowState::copyWith(Changes c) const {
  return ShowState(c.shows ? std::move(*c.shows) : _shows, c.activeShowId ? std::move(*c.activeShowId) : _activeShowId,
                   c.isLoaded.value_or(_isLoaded), c.errorMessage ? std::move(*c.errorMessage) : _errorMessage);
}

}  // namespace corvane
