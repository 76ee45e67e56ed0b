/*
 * Builds the texts and picture data of the onboarding pages and the FAQ, and decides which support
 * address to show and whether to offer the device-tier dialog. The two content builders fill plain
 * structs with strings taken from the localisation object at call time, so a change of language
 * shows only after they are called again. For the dialog, deviceTierFacts copies what matters out
 * of the performance service, and takeDeviceTierWelcome judges that copy together with a flag kept
 * in the preferences.
 */
#include "app/settings/help_content.h"

#include "app/shell/device_performance_service.h"
#include "app/texts/app_localizations.h"
#include "platform/api/preference_store.h"

namespace corvane {

namespace {

constexpr std::uint32_t kAccent = 0xFF48ACC0;

// A catalogue body of several paragraphs, split at its empty lines.
std::vector<std::string> paragraphsOf(const std::string& body) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // A body ending in the separator makes start equal body.size(), where find and substr are still
  // valid and give an empty part that is dropped. An empty body therefore yields no paragraphs,
  // and four newlines in a row yield no blank one.
  while (start <= body.size()) {
    const std::size_t at = body.find("\n\n", start);
    std::string part = body.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (!part.empty()) out.push_back(std::move(part));
    if (at == std::string::npos) break;
    start = at + 2;
  }
  return out;
}

}  // namespace

std::vector<OnboardingPage> onboardingPages(const AppLocalizations& t) {
  std::vector<OnboardingPage> pages;
  pages.push_back({"auto_awesome", kAccent, t.welcomeToCorvane(), t.professionalSoundOperatorOn(),
                   paragraphsOf(t.madeForMagiciansActors()), {}, "", 0, ""});
  // The last two flags of a chip are highlighted and dimmed: the middle chip stands out between
  // two dimmed neighbours.
  pages.push_back({"list", kAccent, t.thisIsNotPlayer(), t.itIsScriptYou(), paragraphsOf(t.playerRunsEverythingOn()),
                   {{"music_note", 0xFF448AFF, t.previousSound(), "", false, true},
                    {"music_note", 0xFF69F0AE, t.nextToEnter(), "", true, false},
                    {"music_note", 0xFFFFD740, t.afterThisOne(), "", false, true}},
                   "", 0, ""});
  pages.push_back({"play_circle_filled", 0xFF2E7D32, t.goButton(), t.goCallsNextLine(),
                   paragraphsOf(t.whatEachLineDoes()), {}, "GO", 0xFF2E7D32, ""});
  // This page explains itself through its chips and note, so its paragraph list stays empty.
  pages.push_back({"stop_circle_outlined", 0xFFE85D4B, t.threeWaysToStop(), t.stoppingIsStagingChoice(), {},
                   {{"stop", 0xFFE85D4B, t.stopOnboarding(), t.endsSoundWithFade(), false, false},
                    {"skip_next", 0xFFFF5722, t.stopAndGoOn(), t.endsItAndBrings(), false, false},
                    {"pause", 0xFFFF9800, t.pauseOnboarding(), t.freezesItWhereIt(), false, false}},
                   "STOP", 0xFFE85D4B, t.redStopButtonAndOnboarding()});
  pages.push_back({"add_circle", 0xFFF3A22D, t.buildYourShow(), t.itAllStartsAt(), paragraphsOf(t.tapChooseTypeOf()),
                   {}, "", 0, ""});
  pages.push_back({"tune", kAccent, t.settingsWindow(), t.itOpensByItself(), paragraphsOf(t.thisIsWhereYou()), {}, "",
                   0, ""});
  pages.push_back({"theater_comedy", 0xFFFFD700, t.startWithExample(), t.weLeftShowReady(),
                   paragraphsOf(t.pressGoFewTimes()), {}, "", 0, ""});
  // kOnboardingPageCount in the header is a separate constant, so adding or removing a page here
  // means changing it too.
  return pages;
}

std::vector<FaqSection> faqSections(const AppLocalizations& t, std::uint32_t warningArgb) {
  // Each entry is a question followed by its answer; both are plain strings in FaqItem, so
  // swapping them would still compile.
  return {
      {t.sound(),
       "volume_up",
       kAccent,
       {{t.iPressedGoAnd(), t.checkDeviceVolumeAnd()},
        {t.soundTakesWhileTo(), t.corvanePreparesNextCell()},
        {t.soundClicksOrPops(), t.popsUsuallyComeFrom()},
        {t.fadeDoesNotHappen(), t.checkThatCellFade()},
        {t.iPressedStopAnd(), t.redStopButtonAndFaq()}}},
      {t.controls(),
       "sports_esports",
       0xFF7A5DA8,
       {{t.myBluetoothControllerDoes(), t.pairControllerInYour()},
        {t.phoneVolumeButtonsAre(), t.inSettingsConfigureButtons()}}},
      {t.duringShow(),
       "queue_music",
       0xFFD4B242,
       {{t.iWantSoundTo(), t.inAudioEditorBehavior()},
        {t.iWantToFire(), t.turnOnGridMode()},
        {t.iWantToSee(), t.turnPhoneSidewaysCorvane()},
        {t.howDoIStop(), t.redStopButtonCuts()}}},
      {t.device(),
       "battery_charging_full",
       warningArgb,
       {{t.appGetsInterruptedIn(), t.onAndroidDisableBattery()},
        {t.screenGoesDarkDuring(), t.corvaneKeepsScreenOn()},
        {t.appIsSlowOn(), t.reduceNumberOfCells()},
        {t.myListCameUp(), t.corvaneSavesOnIts()}}},
  };
}

std::string supportEmail(const PreferenceStore& prefs) {
  const auto stored = prefs.getText(kSupportEmailKey);
  // An empty stored address counts as not set, so the default is used.
  return stored && !stored->empty() ? *stored : std::string(kDefaultSupportEmail);
}

DeviceTierFacts deviceTierFacts(const DevicePerformanceService& service) {
  DeviceTierFacts facts;
  facts.initialized = service.initialized();
  facts.tier = service.tier();
  // Without device info memoryMb stays empty, and the welcome later reports it as 0.
  if (service.deviceInfo()) facts.memoryMb = service.deviceInfo()->totalRamMb;
  facts.maxPlayers = service.adaptiveConfig().maxPlayers;
  return facts;
}

std::optional<DeviceTierWelcome> takeDeviceTierWelcome(const DeviceTierFacts& facts, PreferenceStore& prefs) {
  // An unset tier also differs from low and ends here. Nothing is recorded on this path, so a call
  // made before the service is ready does not use up the single offer.
  if (!facts.initialized || facts.tier != PerformanceTier::low) return std::nullopt;
  if (prefs.getBool(kDeviceTierWelcomeShownKey).value_or(false)) return std::nullopt;
  prefs.setBool(kDeviceTierWelcomeShownKey, true);
  DeviceTierWelcome welcome;
  welcome.memoryMb = facts.memoryMb.value_or(0);
  welcome.maxPlayers = facts.maxPlayers;
  welcome.lowTier = true;
  return welcome;
}

}  // namespace corvane
