/*
 * Holds the chosen language code behind a mutex and tells listeners when it changes. Start-up
 * feeds the saved preference through setValue, so listeners hear a loaded language just like one
 * chosen later. The static functions turn that choice, or the platform's languages, into the
 * locale to show.
 */
#include "app/shell/locale_service.h"

#include "platform/api/preference_store.h"

namespace corvane {

LocaleService::LocaleService(StoreLookup store) : _store(std::move(store)) {
  if (!_store) _store = []() -> PreferenceStore& { return PreferenceStore::instance(); };
}

LocaleService& LocaleService::instance() {
  static LocaleService service;
  return service;
}

std::optional<std::string> LocaleService::value() const {
  std::lock_guard lock(_mutex);
  return _value;
}

void LocaleService::setValue(std::optional<std::string> languageCode) {
  {
    std::lock_guard lock(_mutex);
    // An equal value returns before the notification, so setting "de" twice notifies once; going
    // from "de" to none counts as a change.
    if (_value == languageCode) return;
    _value = std::move(languageCode);
  }
  // Runs after the lock is released: a listener such as CorvaneApp calls value(), which takes the
  // same non-recursive mutex and would deadlock.
  _listeners.notify();
}

Task<void> LocaleService::loadSavedLocale() {
  auto saved = _store().getText(kKey);
  if (saved && !saved->empty()) setValue(*saved);
  co_return;
}

std::vector<LocaleId> LocaleService::supportedLocales() {
  std::vector<LocaleId> out;
  for (auto code : kCatalogueLanguageCodes) out.push_back(LocaleId{std::string(code), {}, {}});
  return out;
}

LocaleId LocaleService::resolvePlatformLocale(const std::vector<LocaleId>& preferred,
                                              const std::vector<LocaleId>& supported) {
  // The namespace qualifier is needed, as the bare name would find this member and recurse.
  return corvane::resolvePlatformLocale(preferred, supported);
}

LocaleId LocaleService::resolveFor(const std::optional<std::string>& chosen,
                                   const std::vector<std::string>& platformLanguages) {
  // The same rule as the texts of code without a view, so a notice never speaks another
  // language than the screen.
  return LocaleId{resolveCatalogueLanguage(chosen, platformLanguages), {}, {}};
}

void LocaleService::resetForTesting() {
  std::lock_guard lock(_mutex);
  _value.reset();
}

}  // namespace corvane
