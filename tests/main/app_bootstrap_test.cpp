/*
 * Starts the whole application against a fake host under a real QApplication, then pumps events
 * until the root widget has taken the start screen's place and the home controller has loaded. The
 * host owns the views it is given and keeps the callbacks instead of running them, so the test
 * fires the font and frame callbacks itself. Preferences have to be installed before the start
 * call, because the theme and locale checked later come from them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <limits>

#include "app/shell/app_theme.h"
#include "app/foundation/build_flavor.h"
#include "app/shell/locale_service.h"
#include "base/service_locator.h"
#include "app/main/service_registrations.h"
#include "app/shell/toolkit_errors.h"
#include "app/shell/usage_analytics_service.h"
#include "app/main/application_bootstrap.h"
#include "app/main/home_controller_host.h"
#include "app/shell/views/corvane_app.h"
#include "app/shell/views/startup_screen.h"
#include "app/shell/views/system_fonts.h"
#include "platform/api/engine_host.h"
#include "platform/api/plugin_registry.h"
#include "platform/prefs/memory_preference_store.h"

namespace corvane {
namespace {

class FakeHost final : public EngineHost {
 public:
  // This body runs before the members are destroyed, so the view goes while the plug-in registry
  // and the stored callbacks still exist.
  ~FakeHost() override { delete _root; }
  // Takes ownership of the view and deletes the one before it, so a caller must not pass the
  // current view again or keep a pointer to the old one.
  void setRootView(QWidget* view) override {
    delete _root;
    _root = view;
    ++rootChanges;
    if (dynamic_cast<StartupScreen*>(view)) shown.push_back("start");
    if (dynamic_cast<StartupErrorScreen*>(view)) shown.push_back("error");
    if (dynamic_cast<CorvaneApp*>(view)) shown.push_back("root");
  }
  QWidget* rootView() const override { return _root; }
  PluginRegistry& plugins() override { return _plugins; }
  std::string assetsPath() const override { return "/nonexistent/assets"; }
  void addNextFrameCallback(std::function<void()> fn) override { frames.push_back(std::move(fn)); }
  void setFontsChangedHandler(std::function<void()> fn) override { fontsChanged = std::move(fn); }

  std::vector<std::function<void()>> frames;
  std::function<void()> fontsChanged;
  std::vector<std::string> shown;
  int rootChanges = 0;

 private:
  QWidget* _root = nullptr;
  PluginRegistry _plugins;
};

// The product's own start-up, end to end, on the real Qt loop: no audio plug-in, no cloud,
// and the day's update check already done, so nothing leaves the machine.
TEST(AppBootstrapTest, StartsFromTheStartScreenToTheApplicationRoot) {
  // QApplication refers to argc and argv for its whole life, so they are locals declared ahead of
  // it.
  int argc = 1;
  char name[] = "app_bootstrap_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  auto prefs = std::make_shared<MemoryPreferenceStore>();
  // The LL suffix makes the product 64-bit: 2147483647 * 1000 is 2147483647000, which would
  // overflow a 32-bit int.
  prefs->setInt("windows_update_last_check_ms", std::numeric_limits<std::int32_t>::max() * 1000LL);
  prefs->setText("selected_theme", "darkGreen");
  prefs->setText("app_locale", "pt");
  PreferenceStore::setInstance(prefs);

  {
    // The inner scope destroys both hosts, and the widgets they own, while the QApplication still
    // exists.
    FakeHost host;
    ASSERT_EQ(runCorvaneApplication(&host, nullptr, 0), 0);
    EXPECT_TRUE(isProdFlavor());
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.front(), "start");

    QElapsedTimer bound;
    bound.start();
    // The 20 ms caps one pass, while the timer caps the whole wait.
    while (!dynamic_cast<CorvaneApp*>(host.rootView()) && bound.elapsed() < 10'000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    auto* root = dynamic_cast<CorvaneApp*>(host.rootView());
    ASSERT_NE(root, nullptr) << "start-up never reached the application root";
    EXPECT_EQ(host.shown, (std::vector<std::string>{"start", "root"}));  // no error screen
    EXPECT_EQ(AppTheme::currentName(), "darkGreen");
    EXPECT_EQ(LocaleService::instance().value(), "pt");
    EXPECT_EQ(root->resolvedLocale().languageCode, "pt");
    EXPECT_TRUE(isAudioPlayerBlocRegistered(sl()));
    EXPECT_TRUE(toolkitErrorHandlersInstalled());
    EXPECT_TRUE(UsageAnalyticsService::instance().initialized());
    EXPECT_FALSE(UsageAnalyticsService::instance().enabled());

    // The home page runs the real controller, which starts up over the real storage.
    HomeControllerHost* home = nullptr;
    for (QObject* child : root->findChildren<QObject*>()) {
      if (auto* h = dynamic_cast<HomeControllerHost*>(child)) home = h;
    }
    ASSERT_NE(home, nullptr) << "the application root holds no home controller";
    // The timer is still the one started before the first wait, so if the root took 3 s, 17 s
    // remain here. A start-up error also ends the wait, and its text is printed below.
    while (!home->controller().fields().dataLoaded && !home->controller().fields().startupError &&
           bound.elapsed() < 20'000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(home->controller().fields().dataLoaded) << home->controller().fields().startupError.value_or("");
    EXPECT_EQ(home->controller().document().currentPlaylistId(), "default");

    // The system's fonts changing while the application runs reach every widget.
    ASSERT_TRUE(host.fontsChanged);
    QApplication::setFont(QFont("Monospace", 17));
    QApplication::processEvents();
    host.fontsChanged();
    QApplication::processEvents();
    EXPECT_EQ(root->font(), applicationFont());

    // Exactly one callback must be waiting, which also makes the index below valid.
    ASSERT_EQ(host.frames.size(), 1u);
    host.frames[0]();  // the post-frame checks: the update check is not due
    QApplication::processEvents();
    EXPECT_EQ(prefs->getInt("windows_update_last_check_ms"), std::numeric_limits<std::int32_t>::max() * 1000LL);

    // A second start in the same process is refused rather than doubling every service.
    FakeHost other;
    EXPECT_EQ(runCorvaneApplication(&other, nullptr, 0), 1);
  }
  QApplication::processEvents();
}

}  // namespace
}  // namespace corvane
