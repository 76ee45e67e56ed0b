/*
 * Builds the root widget around a page navigator and keeps its pages in step with theme and
 * language. A change of either reaches rebuild(), which applies the colours, resolves the
 * language, refreshes texts and Qt's own translation, and then calls appChanged on the pages in
 * the navigator. The constructor runs the same path once before it pushes the home page.
 */
#include "app/shell/views/corvane_app.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <QVBoxLayout>

#include "app/shell/app_theme.h"
#include "app/shell/locale_service.h"
#include "base/main_loop.h"
#include "app/shell/views/guarded_view.h"
#include "app/shell/views/home_placeholder_page.h"
#include "app/shell/views/page_navigator.h"
#include "app/shell/views/qt_translations.h"
#include "app/shell/views/swipe_back_wrapper.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"
#include "app/texts/language_sources.h"

namespace corvane {

CorvaneApp::CorvaneApp(Options options, QWidget* parent)
    : QWidget(parent),
      _options(std::move(options)),
      _localeService(_options.localeService ? _options.localeService : &LocaleService::instance()) {
  setObjectName("corvaneApp");
  setWindowTitle("Corvane");
  if (!_options.platformLanguages) _options.platformLanguages = &platformLanguagesFromEnvironment;
  if (_options.declareProviders) _options.declareProviders(_providers);

  _themeSubscription = AppTheme::addListener([this] { onThemeChanged(); });
  _localeSubscription = _localeService->addListener([this] { onLocaleChanged(); });
  _locale = _localeService->value();

  _navigator = new PageNavigator(&corvaneRouteObserver());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new SwipeBackWrapper(_navigator, _navigator, this));

  // Must precede the push, so that the home page is built with the language and texts already
  // resolved. The navigator is still empty, so no page is notified.
  rebuild();
  _navigator->push(buildGuarded("views", [this]() -> QWidget* {
    return _options.buildHome ? _options.buildHome(*this) : new HomePlaceholderPage(*this);
  }));

  // The callback may run after this widget is gone; it tests the token before it touches any
  // member.
  auto token = _alive.token();
  auto afterFrame = [this, token] {
    if (!token || !_options.postFrameChecks) return;
    runGuardedUi("post-frame", [this] { _options.postFrameChecks(*this); });
  };
  if (_options.addNextFrameCallback) {
    _options.addNextFrameCallback(std::move(afterFrame));
  } else if (hasMainLoop()) {
    // With neither a frame callback nor a main loop, the post-frame checks do not run.
    mainLoop().post(std::move(afterFrame));
  }
}

CorvaneApp::~CorvaneApp() {
  // Comes first, so that a post-frame callback still queued finds its token dead. Cancelling the
  // subscriptions then keeps theme and locale changes from calling into a half-destroyed widget.
  _alive.kill();
  _localeSubscription.cancel();
  _themeSubscription.cancel();
  useQtTranslation("en");
}

void CorvaneApp::onThemeChanged() {
  rebuild();
}

void CorvaneApp::onLocaleChanged() {
  _locale = _localeService->value();
  rebuild();
}

void CorvaneApp::useQtTranslation(const std::string& language) {
  // A theme change also comes through here; the early return spares the widgets a needless change
  // of language.
  if (language == _qtLanguage) return;
  _qtLanguage = language;
  // The old translator is taken out of the application while _qtTranslation still holds it, before
  // the assignment replaces it.
  if (_qtTranslation) QCoreApplication::removeTranslator(_qtTranslation.get());
  // Installing tells every widget (an open file dialog too) to take its texts again.
  _qtTranslation = loadQtBaseTranslation(language);
  if (_qtTranslation) QCoreApplication::installTranslator(_qtTranslation.get());
}

void CorvaneApp::rebuild() {
  ++_rebuilds;
  applyApplicationTheme(AppTheme::current().colors);
  applyTheme(this, AppTheme::current().colors);
  _resolved = LocaleService::resolveFor(_locale, _options.platformLanguages());
  // The texts are looked up before the loop below, since pages refresh themselves from this object
  // in appChanged.
  _texts = AppLocalizations::lookup(_resolved);
  setLocale(QLocale(QString::fromStdString(_resolved.languageCode)));
  useQtTranslation(_resolved.languageCode);
  if (!_navigator) return;
  for (int i = 0; i < _navigator->count(); ++i) {
    // Widgets in the navigator that are not an AppPage are passed over.
    if (auto* page = dynamic_cast<AppPage*>(_navigator->widget(i))) page->appChanged(*this);
  }
}

}  // namespace corvane
