/*
 * Checks AppLocalizations wording by walking tables of keys and expected strings. Three PlainRow
 * tables feed one test that compares the English exactly and holds the translations to looser
 * rules, such as being non-empty and keeping the product name. Keys that take a value get two
 * tests: a table of exact composed strings, and a search for a marker value in every language. The
 * last three tests check rules between texts: refusal reasons that end a longer sentence, labels
 * quoted inside instructions, and titles in capitals. The tests create their own language objects
 * and change no shared state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts/app_localizations.h"
#include "tests/texts/plain_text_rows.h"

namespace corvane {
namespace {

// The settings, remote-control and pairing, and cue-editor texts. The English rows and the
// texts given in every language are kept byte for byte: a retyped quote, dash or space shows
// up here, not on stage.

const std::vector<PlainRow> kSettingsRows = {
    ROW(showStatusPanelAnd, "Show the status panel and module options."),
    ROW(enableModules, "Enable Modules"),
    ROW(replaysInitialTutorialAnd,
        "Replays the initial tutorial and interactive tips explaining each area of the app. Useful if you want to "
        "recall features."),
    ROW(reviewTipsOnHow, "Review tips on how to use Corvane"),
    ROW(replayTutorial, "Replay Tutorial"),
    ROW(turningThisOffHides,
        "Turning this off hides the panel, connection options, and DC Motor/Servo in the Add menu. Existing cells "
        "keep working."),
    ROW(restoreDefault, "Restore Default"),
    ROW(settingsRestored, "Settings restored."),
    ROW(english, "English"),
    ROW(usageMetrics, "Usage metrics"),
    ROW(shareAnonymousStatisticsTo, "Share anonymous statistics to improve the app"),
    ROW(whenEnabledCorvaneSends,
        "When enabled, Corvane sends only technical and usage events, never your show content. You can turn this "
        "off at any time."),
    ROW(allowsUsingAnotherDevice, "Allows using another device as a show controller in internal builds."),
    ROW(useAnotherPhoneAs, "Use another phone as a show controller"),
    ROW(moduleConnection, "Module connection"),
    ROW(connectMidiControllerVia, "Connect a MIDI controller via USB and map keys to GO, STOP and other actions."),
    ROW(mapMidiControllerTo, "Map MIDI controller to show actions"),
    ROW(configureMidi, "Configure MIDI"),
    ROW(howLongToHold,
        "How long to hold hand over sensor to trigger STOP/PANIC. Smaller = easier to trigger. Larger = must hold "
        "longer."),
    ROW(timeToStop, "Time to STOP"),
    ROW(maximumTimeForQuick,
        "Maximum time for a quick pass to be interpreted as GO. Smaller = must be faster. Larger = accepts slower "
        "gestures."),
    ROW(goGestureSpeed, "GO gesture speed"),
    ROW(adjustsThresholdWhenDevice,
        "Adjusts the threshold when the device reports approximate distance. Many phones only report near/far; on "
        "those devices this may not change the real physical trigger distance, and GO/STOP timing is the main "
        "adjustment."),
    ROW(sensorSensitivity, "Sensor sensitivity"),
    ROW(usesPhonesProximitySensor,
        "Uses the phone's proximity sensor as a controller. Quick hand pass = GO. Hold hand over sensor = "
        "STOP/PANIC. On iPhone, iOS may dim the screen when the sensor is covered; Corvane tries to reduce this, "
        "but availability varies by device."),
    ROW(proximityControl, "Proximity Control"),
    ROW(restoreControlsAndSensors, "Restore controls and sensors to default values?"),
    ROW(bluetoothSpeakersAndHeadphones,
        "Bluetooth speakers and headphones enter power-saving mode when idle, which delays the start of the next "
        "audio during your show. With this option on, the app keeps the audio output busy so the cue plays "
        "instantly. Increases battery usage. Off by default."),
    ROW(avoidsDelayOnFirst, "Avoids delay on the first note"),
    ROW(keepBluetoothSpeakerActive, "Keep Bluetooth speaker active"),
    ROW(timeBetweenGoCommand,
        "Time between GO command triggers. Prevents accidental double-taps and repeated commands during the show."),
    ROW(minimumTimeBetweenGo, "Minimum time between GO commands"),
    ROW(minimumInterval, "Minimum Interval"),
    ROW(gentleVibrationWhenScrolling,
        "Gentle vibration when scrolling the list. Disable if you prefer no tactile feedback during navigation."),
    ROW(hapticFeedbackWhenScrolling, "Haptic feedback when scrolling"),
    ROW(scrollVibration, "Scroll Vibration"),
    ROW(instantVisualConfirmationUseful,
        "Instant visual confirmation. Useful in dark environments or for quick feedback."),
    ROW(screenFlashesWhenTriggered, "Screen flashes when triggered"),
    ROW(flashOnGo, "Flash on GO"),
    ROW(restoreVolumesFlashAnd, "Restore volumes, flash and feedback to default values?"),
    ROW(reducedVolumeForNarration, "Reduced volume for narration or speech. Music plays in the background."),
    ROW(speechVolume, "SPEECH Volume"),
    ROW(maximumVolumeForHighlight, "Maximum volume for highlight moments. Use for main music and effects."),
    ROW(showVolume, "SHOW Volume"),
    ROW(physicalControls, "Physical Controls"),
    ROW(proximitySensor, "Proximity Sensor"),
    ROW(audioOutput, "Audio output"),
    ROW(feedbackSafety, "Feedback & Safety"),
    ROW(volumes, "Volumes"),
    ROW(system, "SYSTEM"),
    ROW(connectivityHardware, "CONNECTIVITY & HARDWARE"),
    ROW(audioFeedback, "AUDIO & FEEDBACK"),
    ROW(saveSettings, "SAVE SETTINGS"),
    ROW(restoreDefaults, "Restore defaults"),
    ROW(writeToSupportDescribing, "Write to support describing what happened and on which device:"),
    ROW(didntFindYourAnswer, "Didn't find your answer?"),
    ROW(muteUnmuteSound, "Mute/unmute sound"),
    ROW(decreaseVolume, "Decrease volume"),
    ROW(increaseVolume, "Increase volume"),
    ROW(nextToEnter, "Next to enter"),
    ROW(listMode, "List Mode"),
    ROW(gridModePanel, "Grid Mode (Panel)"),
    ROW(grid, "Grid"),
    ROW(list, "List"),
    ROW(maySlowDown, "may slow down"),
    ROW(fastGoSequences, "Fast GO sequences"),
    ROW(simultaneousSounds, "Simultaneous sounds"),
    ROW(performanceSettingsForYour, "Performance settings for your device"),
    ROW(helpImproveCorvane, "Help improve Corvane"),
    ROW(youCanShareAnonymous,
        "You can share anonymous usage statistics so we can fix issues and improve features. We do not send your "
        "audio, show titles, playlists, recordings, email, or hardware identifiers. You can change this choice in "
        "Settings."),
    ROW(notNowApp, "Not now"),
    ROW(shareMetrics, "Share metrics"),
};

// The refusal reasons, from controlIsOnAnother to invalidCommand, start in lower case and have no
// full stop because they are appended to notAccepted; a later test holds the translations to the
// same form. Two sentences quote labels from this same table: onOtherDeviceChoose quotes
// mirrorAndControl, and noDevicesAddedTap quotes addDevice. Changing one of those labels means
// changing its sentence too, in every language.
const std::vector<PlainRow> kRemoteRows = {
    ROW(keepHolding, "Keep holding..."),
    ROW(holdToTransferControl, "Hold to transfer control"),
    ROW(controlFromThisDevice, "Control from this device"),
    ROW(releaseControl, "Release control"),
    ROW(refresh, "Refresh"),
    ROW(previous, "Previous"),
    ROW(acceptedByDevicePlaying, "Accepted by the device playing the show."),
    ROW(sending, "Sending..."),
    ROW(noShowData, "No show data."),
    ROW(waitingForShow, "Waiting for the show..."),
    ROW(playingRemote, "PLAYING"),
    ROW(untitled, "(untitled)"),
    ROW(controlOnAnotherDevice, "Control on another device"),
    ROW(controlOnThisDevice, "Control on this device"),
    ROW(mirroringOnly, "Mirroring only"),
    ROW(connectionFailed, "Connection failed"),
    ROW(waitingForDevicePlaying, "Waiting for the device playing the show..."),
    ROW(connectionLostTryingTo, "Connection lost. Trying to connect again..."),
    ROW(thisDeviceIsNo, "This device is no longer authorized. Scan a new code."),
    ROW(controlIsOnAnother, "control is on another device"),
    ROW(anotherDeviceIsAlready, "another device is already controlling"),
    ROW(thatCueIsUnavailable, "that cue is unavailable"),
    ROW(commandWasAlreadyReceived, "the command was already received"),
    ROW(holdForLonger, "hold for longer"),
    ROW(devicePlayingShowIs, "the device playing the show is not ready"),
    ROW(errorOccurredWhileAccepting, "an error occurred while accepting the command"),
    ROW(noResponseWasReceived, "no response was received in time"),
    ROW(devicePlayingShowRejected, "the device playing the show rejected the command"),
    ROW(invalidCommand, "invalid command"),
    ROW(thisNameAppearsOn, "This name appears on the device playing the show."),
    ROW(thisDevicesName, "This device's name"),
    ROW(scanCodeShownOn, "Scan the code shown on the device playing the show."),
    ROW(connect, "Connect"),
    ROW(thisDeviceIsAuthorized, "This device is authorized but must scan the code again to find the show."),
    ROW(thisDeviceIsAlready, "This device is already authorized."),
    ROW(thisCodeIsInvalid, "This code is invalid. Generate a new code on the device playing the show."),
    ROW(tryingToConnectAgain, "Trying to connect again..."),
    ROW(onOtherDeviceChoose, "On the other device, choose \"Mirror and control\" and scan this code."),
    ROW(stopMirroring, "Stop Mirroring"),
    ROW(couldNotRemoveDevices, "Could not remove the devices. Try again."),
    ROW(allDevicesWereRemoved, "All devices were removed."),
    ROW(allDevicesWillLose, "All devices will lose access now and will need to scan a new code."),
    ROW(removeAllDevicesHostPairing, "Remove all devices?"),
    ROW(accessWillEndNow, "Access will end now. A new code will be required to use it again."),
    ROW(addDevice, "Add device"),
    ROW(noDevicesAddedTap, "No devices added. Tap \"Add device\"."),
    ROW(authorizedDevicesReconnectWhen,
        "Authorized devices reconnect when you open Corvane. Control is chosen for each show."),
    ROW(mirroringDevices, "Mirroring devices"),
    ROW(thisDeviceScansCode, "This device scans the code, mirrors the show, and sends commands."),
    ROW(mirrorAndControl, "Mirror and control"),
    ROW(thisDevicePlaysAudio, "This device plays the audio and shows a code to the other device."),
    ROW(playShow, "Play the show"),
};

// Long texts are split over adjacent literals that the compiler joins with nothing in between, so
// a space before a closing quote is part of the text. In controlsIndividualGainFor, "Channel
// Volume " and "(Show/Speech)." join as "Channel Volume (Show/Speech)."; without that space the
// comparison fails. The rows in capitals are listed again by hand in
// UpperCaseTitlesStayUpperCaseInLatinScripts, so a new one needs an entry there to have its
// translations checked.
const std::vector<PlainRow> kEditorRows = {
    ROW(color, "Color"),
    ROW(title, "Title"),
    ROW(controlsIndividualGainFor,
        "Controls the individual gain for this cell. The effective volume is this value \u00d7 Channel Volume "
        "(Show/Speech)."),
    ROW(cellName, "Cell Name"),
    ROW(fades, "FADES"),
    ROW(center, "CENTER"),
    ROW(balancePan, "BALANCE (PAN)"),
    ROW(smoothInAndOut, "Smooth in and out. Zero means start and cut abruptly."),
    ROW(sendsSoundToLeft,
        "Sends the sound to the left or the right speaker. In the centre it comes out equally on both sides."),
    ROW(dragEdgesToUse, "Drag the edges to use only a portion of the audio. The rest of the file stays untouched."),
    ROW(dragForQuickAdjustment, "Drag for a quick adjustment; use IN and OUT for precision."),
    ROW(startAndEndTrim, "Start and end trim points"),
    ROW(cueTrim, "CUE TRIM"),
    ROW(cuePreview, "CUE PREVIEW"),
    ROW(previewTrim, "PREVIEW & TRIM"),
    ROW(tapToNameCue, "Tap to name the cue"),
    ROW(audioEditor, "AUDIO EDITOR"),
    ROW(openCurrentFolder, "Open current folder"),
    ROW(otherSource, "Other source"),
    ROW(selectNewAudioFile, "Select the new audio file."),
    ROW(triggersNextCueImmediately, "Triggers the next cue immediately (chained)"),
    ROW(triggerSimultaneously, "Trigger simultaneously"),
    ROW(triggersNextCueWhen, "Triggers the next cue when finished"),
    ROW(autoPlayNext, "Auto-play next"),
    ROW(repeatsUntilStop, "Repeats until STOP"),
    ROW(loopForever, "Loop forever"),
    ROW(behavior, "BEHAVIOR"),
    ROW(loopRepeatsUntilIt,
        "Loop: repeats until it receives a Stop. Auto-play next: when this sound ends, the next one comes in by "
        "itself. Simultaneous: this sound and the next one come in at the same time, on the same GO."),
    ROW(chooseShortcutOrEnter, "Choose a shortcut or enter seconds. 60 s = 1 min; 300 s = 5 min. Up to 24 h."),
    ROW(waitBeforeRunning, "Wait before running"),
    ROW(delay, "DELAY"),
    ROW(holdsThisSoundFor, "Holds this sound for a few seconds after the GO. Useful to give the scene time."),
    ROW(targetVolumeEditor, "Target"),
    ROW(gainAppliedOnlyTo,
        "Gain applied only to this audio, multiplied by its level (preserves the speech/show preset)."),
    ROW(fadesGlobalMasterVolume, "Fades the global master volume."),
    ROW(untitledAudio, "Untitled audio"),
    ROW(allMasterVolume, "All (master volume)"),
    ROW(configureWait, "Configure wait"),
    ROW(all, "All"),
    ROW(overridesFadeInConfigured, "Overrides the fade-in configured on the next audio."),
    ROW(selectAtLeastOne, "Select at least one cell"),
    ROW(stopsAllActiveAudios, "Stops ALL active audios and modules. Equivalent to the STOP/PANIC button."),
    ROW(specificCells, "Specific Cells"),
    ROW(selectAudio, "Select Audio"),
    ROW(whereDoYouWant, "Where do you want to import from?"),
};

#undef ROW

// Builds a fresh object for each Language value, in enum order, and passes ownership to the
// caller. The languages are counted, not listed, so a new enumerator reaches the all-language
// tests as soon as kLanguageCount includes it.
std::vector<std::unique_ptr<AppLocalizations>> everyLanguage() {
  std::vector<std::unique_ptr<AppLocalizations>> out;
  // The cast needs the enumerators to run from 0 to kLanguageCount - 1 without gaps. With a gap,
  // an index would name no language and the highest enumerator would not be reached.
  for (std::size_t i = 0; i < kLanguageCount; ++i)
    out.push_back(AppLocalizations::forLanguage(static_cast<Language>(i)));
  return out;
}

// Decides where the upper and lower case checks apply, since Japanese and Chinese writing has no
// letter case. It works by exclusion: a new language counts as Latin until it is named here.
bool isLatinScript(const AppLocalizations& texts) {
  return texts.language() != Language::ja && texts.language() != Language::zh;
}

// English is compared byte for byte, while the translations are checked for form only: not empty,
// no line break or brace, product name kept. A wrong but well-formed translation therefore passes
// here.
TEST(SettingsRemoteEditorTexts, EveryPlainKeyHasItsExactEnglishAndATextInEveryLanguage) {
  // The sizes are pinned so that a row lost in an edit is noticed, because the loops below would
  // simply check fewer keys. Adding or removing a row means changing its number here. ASSERT ends
  // the test at once, so a wrong count hides the text results until it is corrected.
  ASSERT_EQ(kSettingsRows.size(), 72u);
  ASSERT_EQ(kRemoteRows.size(), 52u);
  ASSERT_EQ(kEditorRows.size(), 45u);
  // English is built directly as its own class, so the exact comparison does not depend on
  // forLanguage choosing the right object.
  const AppLocalizationsEn english;
  // Built once, outside the loops, and reused for all 169 rows (72 + 52 + 45).
  const auto languages = everyLanguage();
  // The list holds pointers because an initializer list of the vectors themselves would copy all
  // three tables.
  for (const auto* table : {&kSettingsRows, &kRemoteRows, &kEditorRows}) {
    for (const auto& row : *table) {
      // The checks below share the same source lines for all rows, so this trace is what names the
      // failing key. The locale tag is added as a second trace inside the language loop.
      SCOPED_TRACE(row.key);
      // The inner parentheses are required: a call binds tighter than .*, so without them the
      // compiler would try to call row.member itself.
      EXPECT_EQ((english.*row.member)(), row.english);
      // The English text decides whether the product name is expected. The rule runs one way: a
      // translation that names the product where the English does not is not reported.
      const bool namesProduct = row.english.find("Corvane") != std::string_view::npos;
      for (const auto& language : languages) {
        SCOPED_TRACE(std::string(language->localeTag()));
        // The pointer is dereferenced first because std::unique_ptr offers no ->* operator for
        // member pointers.
        const auto text = ((*language).*row.member)();
        EXPECT_FALSE(text.empty());
        // find_first_of looks for any one of the four characters, not for the sequence. These keys
        // take no values, so a brace would mean a placeholder such as "{count}" left in the
        // wording, and a line break would split a text that is expected to be a single line.
        EXPECT_EQ(text.find_first_of("\n\r{}"), std::string::npos) << text;
        if (namesProduct) {
          EXPECT_NE(text.find("Corvane"), std::string::npos) << "the product name is never translated";
        }
      }
    }
  }
}

using Compose = std::function<std::string(const AppLocalizations&)>;

// One exact expectation for a composed text. The row stores the call and not its result, because
// the language object does not exist until the row is checked.
struct ValuedRow {
  Language language;
  // Receives the object built for the row's language, so the same expression can be repeated for
  // several languages with different expected texts.
  Compose compose;
  // Points into a string literal, which lasts as long as the program. A view of a temporary
  // std::string would dangle by the time the loop reads it.
  std::string_view text;
};

// Wraps a member call in a lambda whose parameter is named t, and the rows may use that name in an
// argument. CALL(notAccepted(t.holdForLonger())) becomes t.notAccepted(t.holdForLonger()), so the
// reason and the sentence around it come from the same language object.
#define CALL(expression) [](const AppLocalizations& t) { return t.expression; }

// The value's position changes with the language: "Remove Tablet "B"?" in English is "Tablet "B"
// entfernen?" in German, with the value first. Four keys (upTo, couldNotRemoveTry,
// removeHostPairing, configure) are therefore pinned in all eight languages listed. The other keys
// with a value are pinned in English, a few also in Japanese or Spanish. The quotes inside the
// device name show that a value goes in without escaping.
TEST(SettingsRemoteEditorTexts, ValuesGoWhereEachLanguagePutsThem) {
  // The edge rows fix what happens to unusual values. An empty name is neither trimmed nor
  // replaced: configure("") gives "Configure " with its trailing space. A value that looks like a
  // placeholder, "{reason}", stays as it is. Numbers carry no grouping, so 4096 stays "4096", and
  // zero gets no special wording. fadeInNext takes its seconds as text, so "2.5" becomes "2.5s" in
  // English and "2.5秒" in Japanese, with the unit added by the language.
  const std::vector<ValuedRow> rows = {
      // Given in every language.
      {Language::de, CALL(upTo(3)), "bis zu 3"},
      {Language::en, CALL(upTo(3)), "up to 3"},
      {Language::es, CALL(upTo(3)), "hasta 3"},
      {Language::fr, CALL(upTo(3)), "jusqu\u2019à 3"},
      {Language::it, CALL(upTo(3)), "fino a 3"},
      {Language::ja, CALL(upTo(3)), "最大3"},
      {Language::pt, CALL(upTo(3)), "até 3"},
      {Language::zh, CALL(upTo(3)), "最多 3 个"},
      {Language::de, CALL(couldNotRemoveTry("Tablet \"B\"")), "Tablet \"B\" konnte nicht entfernt werden."},
      {Language::en, CALL(couldNotRemoveTry("Tablet \"B\"")), "Could not remove Tablet \"B\". Try again."},
      {Language::es, CALL(couldNotRemoveTry("Tablet \"B\"")), "No se pudo eliminar Tablet \"B\". Inténtalo de nuevo."},
      {Language::fr, CALL(couldNotRemoveTry("Tablet \"B\"")), "Impossible de supprimer Tablet \"B\"."},
      {Language::it, CALL(couldNotRemoveTry("Tablet \"B\"")), "Impossibile rimuovere Tablet \"B\"."},
      {Language::ja, CALL(couldNotRemoveTry("Tablet \"B\"")), "Tablet \"B\"を削除できませんでした\u3002"},
      {Language::pt, CALL(couldNotRemoveTry("Tablet \"B\"")),
       "Não foi possível remover Tablet \"B\". Tente novamente."},
      {Language::zh, CALL(couldNotRemoveTry("Tablet \"B\"")), "无法移除 Tablet \"B\"\u3002"},
      {Language::de, CALL(removeHostPairing("Tablet \"B\"")), "Tablet \"B\" entfernen?"},
      {Language::en, CALL(removeHostPairing("Tablet \"B\"")), "Remove Tablet \"B\"?"},
      {Language::es, CALL(removeHostPairing("Tablet \"B\"")), "\u00bfEliminar Tablet \"B\"?"},
      {Language::fr, CALL(removeHostPairing("Tablet \"B\"")), "Supprimer Tablet \"B\" ?"},
      {Language::it, CALL(removeHostPairing("Tablet \"B\"")), "Rimuovere Tablet \"B\"?"},
      {Language::ja, CALL(removeHostPairing("Tablet \"B\"")), "Tablet \"B\"を削除しますか\uff1f"},
      {Language::pt, CALL(removeHostPairing("Tablet \"B\"")), "Remover Tablet \"B\"?"},
      {Language::zh, CALL(removeHostPairing("Tablet \"B\"")), "移除 Tablet \"B\"\uff1f"},
      {Language::de, CALL(configure("Stop")), "Stop konfigurieren"},
      {Language::en, CALL(configure("Stop")), "Configure Stop"},
      {Language::es, CALL(configure("Stop")), "Configura Stop"},
      {Language::fr, CALL(configure("Stop")), "Configurer Stop"},
      {Language::it, CALL(configure("Stop")), "Configura Stop"},
      {Language::ja, CALL(configure("Stop")), "Stopを設定"},
      {Language::pt, CALL(configure("Stop")), "Configurar Stop"},
      {Language::zh, CALL(configure("Stop")), "配置Stop"},
      // The English text of every other key with a value.
      {Language::en, CALL(ifYouNoticeGlitches(7)),
       "If you notice glitches or slowdown during the show, reduce the number of simultaneous sounds in your "
       "scenes. For shows with more than 7 overlapping sounds, we recommend a device with at least 6 GB of RAM."},
      {Language::en, CALL(weDetectedMbOf(7)),
       "We detected 7 MB of RAM. Corvane was automatically adjusted to work as well as possible on this device."},
      {Language::en, CALL(notAccepted("X")), "Not accepted: X"},
      {Language::en, CALL(lastCommand("X")), "Last command: X"},
      {Language::en, CALL(thisCodeIsValid(7)), "This code is valid for 7s and one device."},
      {Language::en, CALL(couldNotStartMirroring("X")), "Could not start Mirroring: X"},
      {Language::en, CALL(fadesUseOfClip(7)), "Fades use 7% of the clip"},
      {Language::en, CALL(errorLoadingAudio("X")), "Error loading audio: X"},
      {Language::en, CALL(fileNotFoundAudioEditor("X")), "File not found: X"},
      {Language::en, CALL(importErrorAudioEditor("X")), "Import error: X"},
      {Language::en, CALL(durationWaitEditor("X")), "Duration: X"},
      {Language::en, CALL(fadeInNext("X")), "Fade-in (next): Xs"},
      // Edge cases.
      {Language::en, CALL(weDetectedMbOf(4096)),
       "We detected 4096 MB of RAM. Corvane was automatically adjusted to work as well as possible on this device."},
      {Language::en, CALL(notAccepted(t.holdForLonger())), "Not accepted: hold for longer"},
      {Language::en, CALL(thisCodeIsValid(120)), "This code is valid for 120s and one device."},
      {Language::ja, CALL(thisCodeIsValid(120)), "このコードは120秒間\u30011台の端末で有効です\u3002"},
      {Language::en, CALL(fadeInNext("2.5")), "Fade-in (next): 2.5s"},
      {Language::ja, CALL(fadeInNext("2.5")), "フェードイン\uff08次\uff09\uff1a2.5秒"},
      {Language::en, CALL(fadesUseOfClip(40)), "Fades use 40% of the clip"},
      {Language::es, CALL(fadesUseOfClip(40)), "Los fundidos ocupan el 40% del fragmento"},
      {Language::en, CALL(configure("")), "Configure "},
      {Language::ja, CALL(configure("")), "を設定"},
      {Language::pt, CALL(connectToOtherDevice()), "Conectar ao outro aparelho"},
      {Language::en, CALL(thisCodeIsValid(0)), "This code is valid for 0s and one device."},
      {Language::en, CALL(notAccepted("{reason}")), "Not accepted: {reason}"},
  };
  for (const auto& row : rows) {
    const auto texts = AppLocalizations::forLanguage(row.language);
    // There is no key name to trace here, so a failure is recognised by the two printed strings
    // and the locale tag.
    EXPECT_EQ(row.compose(*texts), row.text) << texts->localeTag();
  }
}

#undef CALL

// Complements the exact rows above: wording is ignored, and what is checked is that no language
// drops the value, repeats it or returns it bare.
TEST(SettingsRemoteEditorTexts, ValuedKeysInsertTheirValueOnceInEveryLanguage) {
  // The control characters at both ends keep the marker from matching a translation's own words.
  // The first escape stops at "v" because that is not a hex digit; a word starting with a letter
  // from a to f would be read as part of the escape.
  const std::string marker = "\x01value\x02";
  // The lambdas hold marker by reference, so it has to be declared before this table and outlive
  // it, as it does here. The name beside each lambda is used in failure messages and is not tied
  // to the call by the compiler, so both must be edited together.
  const std::vector<std::pair<const char*, std::function<std::string(const AppLocalizations&)>>> keys = {
      {"notAccepted", [&](const AppLocalizations& t) { return t.notAccepted(marker); }},
      {"lastCommand", [&](const AppLocalizations& t) { return t.lastCommand(marker); }},
      {"couldNotStartMirroring", [&](const AppLocalizations& t) { return t.couldNotStartMirroring(marker); }},
      {"couldNotRemoveTry", [&](const AppLocalizations& t) { return t.couldNotRemoveTry(marker); }},
      {"removeHostPairing", [&](const AppLocalizations& t) { return t.removeHostPairing(marker); }},
      {"configure", [&](const AppLocalizations& t) { return t.configure(marker); }},
      {"fadeInNext", [&](const AppLocalizations& t) { return t.fadeInNext(marker); }},
      {"errorLoadingAudio", [&](const AppLocalizations& t) { return t.errorLoadingAudio(marker); }},
      {"importErrorAudioEditor", [&](const AppLocalizations& t) { return t.importErrorAudioEditor(marker); }},
      {"fileNotFoundAudioEditor", [&](const AppLocalizations& t) { return t.fileNotFoundAudioEditor(marker); }},
      {"durationWaitEditor", [&](const AppLocalizations& t) { return t.durationWaitEditor(marker); }},
  };
  // The range-for keeps the returned vector alive until the loop ends, so the language objects
  // stay valid through the body.
  for (const auto& language : everyLanguage()) {
    for (const auto& [key, compose] : keys) {
      const auto text = compose(*language);
      const auto at = text.find(marker);
      // This must stop the test when the marker is missing. npos + 1 wraps to 0, so the next
      // search would start over from the beginning, find nothing again and pass.
      ASSERT_NE(at, std::string::npos) << key << " " << language->localeTag();
      // Searching from one byte past the first match finds a second copy if a translation uses the
      // value twice.
      EXPECT_EQ(text.find(marker, at + 1), std::string::npos) << key << " " << language->localeTag();
      // With the marker present once, a longer text means the language adds words or punctuation
      // of its own around the value.
      EXPECT_GT(text.size(), marker.size()) << key << " " << language->localeTag();
    }
    // Whole numbers are plain digits, wherever the language puts them.
    for (const auto& text :
         {language->upTo(123456), language->ifYouNoticeGlitches(123456), language->weDetectedMbOf(123456),
          language->thisCodeIsValid(123456), language->fadesUseOfClip(123456)}) {
      // A separator would break up the digits: "123,456" or "123.456" does not contain "123456"
      // and fails. Six digits are enough for grouping to show, which the small numbers in the
      // exact rows would not reveal.
      EXPECT_NE(text.find("123456"), std::string::npos) << language->localeTag() << ": " << text;
    }
  }
}

// Joins two sets of translations that are edited separately: the reasons and the notAccepted
// sentence that receives them. A new refusal reason has to be added to this list by hand to be
// covered.
TEST(SettingsRemoteEditorTexts, RefusalReasonsReadAsTheEndOfNotAccepted) {
  const std::vector<PlainKey> reasons = {
      &AppLocalizations::controlIsOnAnother,
      &AppLocalizations::anotherDeviceIsAlready,
      &AppLocalizations::thatCueIsUnavailable,
      &AppLocalizations::commandWasAlreadyReceived,
      &AppLocalizations::holdForLonger,
      &AppLocalizations::devicePlayingShowIs,
      &AppLocalizations::errorOccurredWhileAccepting,
      &AppLocalizations::noResponseWasReceived,
      &AppLocalizations::devicePlayingShowRejected,
      &AppLocalizations::invalidCommand,
  };
  for (const auto& language : everyLanguage()) {
    for (auto reason : reasons) {
      const auto text = ((*language).*reason)();
      // Has to come before the checks below, because back() on an empty string is undefined
      // behaviour.
      ASSERT_FALSE(text.empty());
      // They follow "Not accepted: " in mid-sentence: no capital, no closing full stop.
      if (isLatinScript(*language)) {
        // Compares the first byte with the ASCII capitals. German is included, so a German reason
        // cannot open with a noun, which would need a capital.
        EXPECT_FALSE(text[0] >= 'A' && text[0] <= 'Z') << language->localeTag() << ": " << text;
      }
      // Looks at the last byte only. This works in every language because the bytes of a
      // multi-byte UTF-8 character are all 0x80 or higher and cannot equal an ASCII full stop.
      EXPECT_NE(text.back(), '.') << language->localeTag() << ": " << text;
      const auto full = language->notAccepted(text);
      // The reason must be the very end of the sentence, with no punctuation after it. In English,
      // "Not accepted: " has 14 bytes and "hold for longer" has 15, so the result has 29 and
      // substr(14) returns the reason. If the sentence were shorter than the reason, the
      // subtraction would wrap and substr would throw.
      EXPECT_EQ(full.substr(full.size() - text.size()), text) << language->localeTag();
    }
  }
}

// Guards against a button being renamed in one language while the instruction that mentions it
// keeps the old name.
TEST(SettingsRemoteEditorTexts, QuotedLabelsMatchTheLabelsTheyName) {
  for (const auto& language : everyLanguage()) {
    // The label must appear with the same capitals and spacing, while the quotation marks around
    // it are left to each language. An empty label would be found at position 0, but the plain-key
    // test already rejects empty texts.
    EXPECT_NE(language->onOtherDeviceChoose().find(language->mirrorAndControl()), std::string::npos)
        << language->localeTag();
    EXPECT_NE(language->noDevicesAddedTap().find(language->addDevice()), std::string::npos) << language->localeTag();
    EXPECT_EQ(language->english(), "English") << "a language's name is the same in every language";
  }
}

// The capitals are part of each translated string, so a translator who types a title in normal
// case is caught here. English is included in the loop as well.
TEST(SettingsRemoteEditorTexts, UpperCaseTitlesStayUpperCaseInLatinScripts) {
  const std::vector<PlainKey> titles = {
      &AppLocalizations::system,        &AppLocalizations::connectivityHardware,
      &AppLocalizations::audioFeedback, &AppLocalizations::saveSettings,
      &AppLocalizations::playingRemote, &AppLocalizations::fades,
      &AppLocalizations::center,        &AppLocalizations::balancePan,
      &AppLocalizations::cueTrim,       &AppLocalizations::cuePreview,
      &AppLocalizations::previewTrim,   &AppLocalizations::audioEditor,
      &AppLocalizations::behavior,      &AppLocalizations::delay,
  };
  // The lower-case letters these languages use, as UTF-8.
  const std::vector<std::string_view> lowerAccented = {"\u00e0", "\u00e1", "\u00e2", "\u00e3", "\u00e4", "\u00e7",
                                                       "\u00e8", "\u00e9", "\u00ea", "\u00ed", "\u00f2", "\u00f3",
                                                       "\u00f4", "\u00f5", "\u00f6", "\u00f9", "\u00fa", "\u00fc"};
  for (const auto& language : everyLanguage()) {
    // Japanese and Chinese titles are skipped, so Latin letters inside them may have either case.
    if (!isLatinScript(*language)) continue;
    for (auto title : titles) {
      const auto text = ((*language).*title)();
      // This covers unaccented letters. The bytes of an accented letter lie outside a to z, so
      // they pass here and need the search below.
      for (char c : text) EXPECT_FALSE(c >= 'a' && c <= 'z') << language->localeTag() << ": " << text;
      for (auto letter : lowerAccented) {
        // Searches for the whole two-byte letter, because upper and lower case share their first
        // byte: é is C3 A9 and É is C3 89. Checking single bytes would confuse the two.
        EXPECT_EQ(text.find(letter), std::string::npos) << language->localeTag() << ": " << text;
      }
    }
  }
}

}  // namespace
}  // namespace corvane
