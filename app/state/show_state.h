#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/models/show.h"

namespace corvane {

// The shows of the library and the active one, as the home screen last loaded them. An
// immutable value compared field by field.
class ShowState {
 public:
  // Fields not given keep their value. errorMessage and loadError: absent keeps the old one, a
  // given std::nullopt clears it.
  struct Changes {
    std::optional<std::vector<Show>> shows{};
    std::optional<std::string> activeShowId{};
    std::optional<bool> isLoaded{};
    std::optional<std::optional<std::string>> errorMessage{};
    std::optional<std::optional<std::string>> loadError{};
  };

  // No shows, no active show, not loaded, no error.
  ShowState() = default;
  ShowState(std::vector<Show> shows, std::string activeShowId, bool isLoaded, std::optional<std::string> errorMessage,
            std::optional<std::string> loadError = std::nullopt);

  const std::vector<Show>& shows() const { return _shows; }
  // "" before the first load.
  const std::string& activeShowId() const { return _activeShowId; }
  bool isLoaded() const { return _isLoaded; }
  const std::optional<std::string>& errorMessage() const { return _errorMessage; }
  // The failed load's own error text, untranslated, which errorMessage wraps: a notice built
  // from it can say it again in another language.
  const std::optional<std::string>& loadError() const { return _loadError; }

  // The show named by activeShowId; else the first show; none without shows.
  std::optional<Show> activeShow() const;

  ShowState copyWith(Changes changes) const;

  friend bool operator==(const ShowState&, const ShowState&) = default;

 private:
  std::vector<Show> _shows;
  std::string _activeShowId;
  bool _isLoaded = false;
  std::optional<std::string> _errorMessage;
  std::optional<std::string> _loadError;
};

}  // namespace corvane
