#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/alive_token.h"
#include "app/shell/provider_scope.h"
#include "base/state_holder.h"
#include "app/texts/language_resolution.h"

class QTranslator;

namespace corvane {

class AppLocalizations;
class LocaleService;
class PageNavigator;
class CorvaneApp;

// A page that shows texts or colours of the application: told after every theme or language
// change so it can rebuild.
class AppPage {
 public:
  virtual ~AppPage() = default;
  virtual void appChanged(CorvaneApp& app) = 0;
};

// The application root: the theme in force, the chosen (or platform) language, the state
// holders the home page shares, the page navigator inside the edge-swipe "back" gesture, and
// after the first frame the post-frame checks (analytics question, daily update check). While
// it lives, Qt's own dialogs speak its language too (Qt's base translation is installed in the
// application and replaced at each change of language). Loop thread only.
class CorvaneApp final : public QWidget {
 public:
  struct Options {
    // Declares the state holders below the root, in provider order.
    std::function<void(ProviderScope&)> declareProviders;
    // The home page; default: the placeholder page.
    std::function<QWidget*(CorvaneApp&)> buildHome;
    // The platform's preferred languages; default: the process locale environment.
    std::function<std::vector<std::string>()> platformLanguages;
    // Runs a function once after the next frame; default: on the main loop's next turn.
    std::function<void(std::function<void()>)> addNextFrameCallback;
    // Started once after the first frame.
    std::function<void(CorvaneApp&)> postFrameChecks;
    // Default: LocaleService::instance().
    LocaleService* localeService = nullptr;
  };

  explicit CorvaneApp(Options options, QWidget* parent = nullptr);
  ~CorvaneApp() override;

  ProviderScope& providers() { return _providers; }
  PageNavigator& navigator() { return *_navigator; }
  const AppLocalizations& texts() const { return *_texts; }
  // The language the root shows.
  const LocaleId& resolvedLocale() const { return _resolved; }
  // The copy of the language service's value: none means "follow the platform".
  const std::optional<std::string>& locale() const { return _locale; }
  AliveToken aliveToken() const { return _alive.token(); }
  int rebuildCount() const { return _rebuilds; }

 private:
  void onThemeChanged();
  void onLocaleChanged();
  void rebuild();
  void useQtTranslation(const std::string& language);

  Options _options;
  LocaleService* _localeService;
  ProviderScope _providers;
  PageNavigator* _navigator = nullptr;
  std::unique_ptr<AppLocalizations> _texts;
  std::optional<std::string> _locale;
  LocaleId _resolved;
  // Qt's base translation in the application, and the language it is for ("en": none).
  std::unique_ptr<QTranslator> _qtTranslation;
  std::string _qtLanguage = "en";
  Subscription _themeSubscription;
  Subscription _localeSubscription;
  AliveFlag _alive;
  int _rebuilds = 0;
};

}  // namespace corvane
