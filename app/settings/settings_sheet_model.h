#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/alive_token.h"
#include "base/task.h"
#include "app/storage/home_settings.h"
#include "app/texts/notice_text.h"

namespace corvane {

class PreferenceStore;

// One tracked value; the home callback of each is told which one changed.
enum class SettingField {
  flashOnGo,
  minGoInterval,
  globalStopFade,
  volShow,
  volSpeech,
  btWarmup,
  scrollHaptic,
  proximityEnabled,
  proximityMaxSwipe,
  proximityHold,
  proximityNearThreshold,
  modulesPanel,
};

// The answer of the save-or-discard question; none when it was cancelled.
enum class CloseChoice { save, discard };

// What the home screen gives the settings sheet at one opening.
struct SettingsSheetDeps {
  // The home settings at this opening; the sheet edits the twelve of them it has rows for
  // (SettingField), and a value moved and moved back is no change.
  HomeSettings values;
  bool analyticsEnabled = false;

  // One value changed: applied to the home screen at once, nothing saved. Called after the
  // sheet's own copy changed, with that copy.
  std::function<void(SettingField field, const HomeSettings& current)> onValueChanged;
  std::function<void(bool)> onAnalyticsChanged;
  // Persists the home settings; false or a throw is a failed save.
  std::function<Task<bool>()> onSave;
  // Puts the home screen's settings back to the values of this opening.
  std::function<void()> onRevert;

  // Link rows; an empty optional link hides its row.
  std::function<void()> onOpenPhysicalButtons;
  std::function<void()> onOpenMirroring;
  std::function<void()> onReplayTutorial;
  std::function<void()> onOpenFaq;
  std::function<void()> onOpenVisionSetup;
  std::function<void()> onOpenMidi;
  std::function<void()> onOpenOstrand;

  // The sheet's layout memory and the language choice. Null: PreferenceStore::instance().
  PreferenceStore* prefs = nullptr;

  // Platform flags of the desktop build.
  bool btWarmupSupported = true;
  bool hasProximitySensor = false;
  bool showConnectivity = true;
};

// The settings sheet's state for one opening, with its close, save, discard and reset
// flows. It never touches a widget: the view gives it the question dialog, the way to close
// and a rebuild, and renders from its fields. Loop thread only.
class SettingsSheetModel {
 public:
  static constexpr const char* kScrollKey = "corvane_settings_panel_scroll";
  static constexpr const char* kExpandedKey = "corvane_settings_panel_expanded";

  struct ViewHooks {
    // Opens the save-or-discard question; none when cancelled.
    std::function<Task<std::optional<CloseChoice>>()> askSaveOrDiscard;
    // Closes the sheet (the view ignores a second call).
    std::function<void()> closeSheet;
    std::function<void()> rebuild;
  };

  explicit SettingsSheetModel(SettingsSheetDeps deps);
  void setViewHooks(ViewHooks hooks) { _hooks = std::move(hooks); }

  const SettingsSheetDeps& deps() const { return _deps; }
  const HomeSettings& current() const { return _current; }
  const HomeSettings& atOpening() const { return _deps.values; }
  bool analyticsEnabled() const { return _analytics; }
  bool hasChanges() const { return !(_current == _deps.values); }
  bool isSaving() const { return _saving; }
  bool isAskingToClose() const { return _asking; }
  bool isClosing() const { return _closing; }
  // The notice line, kept so that the sheet says it again when the language changes.
  const std::optional<NoticeText>& banner() const { return _banner; }
  std::optional<std::string> bannerText(const AppLocalizations& texts) const;
  void clearBanner();

  // A row changed a value: the sheet's copy first, then the home screen.
  void setBool(SettingField field, bool value);
  void setReal(SettingField field, double value);
  void setAnalytics(bool value);

  // The section resets, after their confirmation.
  void resetAudio();
  void resetConnectivity();
  // The header restore, after its confirmation: back to the values of this opening.
  void restoreOpening(NoticeText bannerText);

  // Close button, back, a tap outside, the tutorial link. True when the sheet is closing.
  Task<bool> requestClose();
  // The save bar and the "save" answer.
  // The save bar and the "save" answer; without a failure text, the sheet's own.
  Task<void> saveAndClose(std::optional<NoticeText> failureText = std::nullopt);
  void setSaveFailureText(NoticeText text) { _saveFailureText = std::move(text); }
  // A pop may go through without asking.
  bool mayPopWithoutAsking() const { return _closing || (!hasChanges() && !_saving); }
  // The view is gone: no awaited step touches this opening any more.
  void markClosed();
  bool closed() const { return _closedFlag; }

  // --- layout memory ---
  double storedScrollOffset() const;
  void storeScrollOffset(double offset);
  bool sectionStartsExpanded(const std::string& id) const;
  void setSectionExpanded(const std::string& id, bool expanded);

 private:
  PreferenceStore& prefs() const;
  void apply(SettingField field);
  void rebuild();

  SettingsSheetDeps _deps;
  ViewHooks _hooks;
  HomeSettings _current;
  bool _analytics = false;
  std::optional<NoticeText> _banner;
  NoticeText _saveFailureText{""};
  bool _saving = false;
  bool _asking = false;
  bool _closing = false;
  bool _closedFlag = false;
  AliveFlag _alive;
};

// The expanded-section list after one section was expanded or collapsed: the stored order
// kept, no id twice.
std::vector<std::string> updatedExpandedSections(std::vector<std::string> stored, const std::string& id, bool expanded);

}  // namespace corvane
