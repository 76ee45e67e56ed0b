#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/state_holder.h"
#include "base/task.h"
#include "app/texts/language_resolution.h"

namespace corvane {

class PreferenceStore;

// The chosen interface language: a language code, or none to follow the platform. The value
// is read and changed on the loop thread; value() may also be read from any thread (the text
// catalogue's current() does).
class LocaleService {
 public:
  static constexpr const char* kKey = "app_locale";

  using StoreLookup = std::function<PreferenceStore&()>;
  explicit LocaleService(StoreLookup store = {});
  static LocaleService& instance();

  std::optional<std::string> value() const;
  // Listeners hear a change of value, not a repeat of the same one.
  void setValue(std::optional<std::string> languageCode);
  Subscription addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }

  // Start-up: takes a saved, non-empty "app_locale"; otherwise leaves the value as it is.
  Task<void> loadSavedLocale();

  // The catalogue's languages, in the order the root lists them.
  static std::vector<LocaleId> supportedLocales();
  // The supported language of the first preferred one that has it, else English.
  static LocaleId resolvePlatformLocale(const std::vector<LocaleId>& preferred, const std::vector<LocaleId>& supported);
  // The language the root shows: the chosen one when there is one (English when it is none of
  // the eight), else the platform's (resolveCatalogueLanguage).
  static LocaleId resolveFor(const std::optional<std::string>& chosen,
                             const std::vector<std::string>& platformLanguages);

  // Tests: back to "follow the platform" without notifying.
  void resetForTesting();

 private:
  StoreLookup _store;
  mutable std::mutex _mutex;
  std::optional<std::string> _value;
  Listeners<> _listeners;
};

}  // namespace corvane
