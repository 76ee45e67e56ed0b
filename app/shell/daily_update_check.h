#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/loop.h"
#include "app/shell/package_info.h"
#include "base/task.h"
#include "app/shell/windows_update.h"

namespace corvane {

class PreferenceStore;

// What the application root runs once after its first frame: the analytics consent question
// (never asked in this build), then the once-a-day update check, which offers each build at
// most once. Every failure ends it silently. Loop thread only; the seams must outlive run().
class DailyUpdateCheck {
 public:
  static constexpr const char* kLastCheckKey = "windows_update_last_check_ms";
  static constexpr const char* kPromptedBuildKey = "windows_update_prompted_build";
  static constexpr std::int64_t kIntervalMs = 86'400'000;

  struct Deps {
    PreferenceStore* prefs = nullptr;  // null: PreferenceStore::instance()
    std::function<PackageInfo()> packageInfo;
    std::function<Task<std::optional<WindowsUpdate>>(std::int64_t build, std::string version)> checkForUpdate;
    // The root is still on screen.
    std::function<bool()> isMounted;
    // The root's navigator has a page to show a dialog over.
    std::function<bool()> hasNavigatorContext;
    std::function<bool()> shouldAskConsent;
    std::function<Task<void>()> askConsent;
    // Shows the update dialog; true when the user chose to download.
    std::function<Task<bool>(const WindowsUpdate&)> showUpdateDialog;
    // Opens the download page in the external browser.
    std::function<void(const std::string& url)> openUrl;
    std::string downloadPage;
  };

  DailyUpdateCheck(Loop& loop, Deps deps);

  // Both steps, one after the other.
  Task<void> runPostFrameChecks();
  Task<void> maybeAskAnalyticsConsent();
  Task<void> checkForDailyUpdate();

 private:
  Task<void> checkSteps();
  PreferenceStore& prefs();
  bool mounted() const { return !_deps.isMounted || _deps.isMounted(); }

  Loop& _loop;
  Deps _deps;
};

}  // namespace corvane
