/*
 * Drives the MIDI sheet, the buttons page and the pre-show check as a user would, finding widgets
 * by object name and clicking them. Each of the three fixtures opens its screen with callbacks
 * that record what the screen reports, so a test can check the widgets, the saved bindings and the
 * calls made. Work waiting on the manual loop must run before Qt's events are processed, which is
 * what the settle helpers do. The screenshot tests reuse the same fixtures to save pictures of
 * chosen states.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "app/devices/input/button_config_manager.h"
#include "app/devices/input/midi_config_manager.h"
#include "app/devices/input/midi_service.h"
#include "app/settings/views/physical_buttons_config_sheet.h"
#include "app/settings/views/midi_config_sheet.h"
#include "app/settings/views/preflight_sheet_view.h"
#include "tests/settings/views_fixture.h"
#include "base/async.h"
#include "base/completer.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// A MIDI input with a fixed device list.
class FakeMidiInput final : public MidiInput {
 public:
  std::vector<MidiDevice> list;
  // The device connected now, empty when there is none; connecting to another simply replaces it.
  std::optional<MidiDevice> open;
  bool available() const override { return true; }
  std::string unavailableReason() const override { return {}; }
  std::vector<MidiDevice> devices() override { return list; }
  void connect(const MidiDevice& device) override { open = device; }
  void disconnect(const MidiDevice&) override { open.reset(); }
  // The callback is dropped and the subscription is empty, so no MIDI message ever comes from this
  // input. Tests hand a captured key straight to the manager instead.
  Subscription onMessage(std::function<void(const std::vector<std::uint8_t>&)>) override { return {}; }
  Subscription onSetupChanged(std::function<void()>) override { return {}; }
};

// Holds the real manager and service over the fake input, so what the sheet changes can be read
// back from them.
struct MidiViewFixture : ViewsFixture {
  ManualLoop loop;
  // Declared before the service, which keeps a pointer to it, so that it is destroyed after the
  // service.
  FakeMidiInput input;
  MidiConfigManager manager{loop, prefs};
  std::unique_ptr<MidiService> service;
  int changed = 0;
  int closed = 0;
  // Turns null by itself once Qt deletes the sheet, which is how a test sees that it has closed.
  QPointer<MidiConfigSheet> sheet;
  // The sheet points at the manager and the service. Screens are dropped here because the base
  // class destructor would run only after those members are gone.
  ~MidiViewFixture() override { dropScreens(); }
  MidiViewFixture() {
    input.list = {{"usb-pedal", "FS-6 Pedal"}, {"usb-keys", "Launchkey Mini 日本"}};
    service = std::make_unique<MidiService>(&input, prefs, [](const std::string&) {}, InputLog{});
  }
  void open() {
    sheet = openMidiSheet(&host, {&manager, service.get(), {}, [this] { ++changed; }}, [this] { ++closed; });
    test::processEventsFor(10);
  }
  // The loop goes first so that a finished capture has updated the sheet before Qt handles the
  // resulting events.
  void settle() {
    loop.runUntilIdle();
    test::processEventsFor(10);
  }
};

// Follows one binding from start to end: connect, reload the list, capture a key, see it on its
// row, then remove it.
TEST_F(MidiViewFixture, DevicesConnectAndACapturedKeyShowsOnItsRow) {
  open();
  ASSERT_TRUE(find<QWidget>(sheet, "midiDevice_usb-pedal"));
  QTest::mouseClick(find<QWidget>(sheet, "midiDevice_usb-pedal"), Qt::LeftButton);
  test::processEventsFor(10);
  EXPECT_TRUE(find<QLabel>(sheet, "midiConnectedChip"));
  EXPECT_EQ(service->connectedDevice()->id, "usb-pedal");
  QTest::mouseClick(find<QPushButton>(sheet, "midiRefresh"), Qt::LeftButton);
  test::processEventsFor(10);
  EXPECT_TRUE(find<QLabel>(sheet, "midiConnectedChip")) << "a reload keeps the connection";

  QTest::mouseClick(find<QPushButton>(sheet, "midiCapture_go"), Qt::LeftButton);
  test::processEventsFor(10);
  ASSERT_TRUE(find<QWidget>(sheet, "midiCapturing"));
  EXPECT_EQ(find<QLabel>(sheet, "midiCapturingText")->text(), "Aguardando sinal MIDI para \"go\"...");
  // Plays the part of the pressed controller. The waiting capture resumes on the manual loop, so
  // settle is needed here where the clicks need only Qt's events.
  manager.completeCapture("midi:CC:7");
  settle();
  ASSERT_TRUE(find<QLabel>(sheet, "midiMapped_go"));
  EXPECT_EQ(find<QLabel>(sheet, "midiMapped_go")->text(), "CC 7");
  EXPECT_EQ(find<QPushButton>(sheet, "midiCapture_go")->text(), "Reatribuir");
  // The capture has been reported to the owner once; connecting and reloading were not reported as
  // changes.
  EXPECT_EQ(changed, 1);
  QTest::mouseClick(find<QToolButton>(sheet, "midiRemove_go"), Qt::LeftButton);
  test::processEventsFor(10);
  EXPECT_EQ(find<QLabel>(sheet, "midiMapped_go")->text(), "Não mapeado");
}

TEST_F(MidiViewFixture, ClosingWhileCapturingCancelsTheCapture) {
  open();
  QTest::mouseClick(find<QPushButton>(sheet, "midiCapture_stop"), Qt::LeftButton);
  test::processEventsFor(10);
  // Makes sure that a capture is really running, as the checks after closing would pass without
  // one.
  ASSERT_TRUE(manager.listening());
  // A tap on the dimmed screen above the sheet closes it.
  QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(20, 20));
  settle();
  EXPECT_FALSE(sheet);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(manager.listening());
  // The key arrives after the sheet has gone. Had the capture been left waiting, this press would
  // have been stored as the binding for stop.
  manager.completeCapture("midi:NOTE:60");
  settle();
  EXPECT_TRUE(manager.configs().empty()) << "the show's next press is no new binding";
}

TEST_F(MidiViewFixture, SettingsScreenshots) {
  // The binding and the connection are made before opening, so the first picture shows a mapped
  // row and a connected device.
  manager.setConfig("midi:NOTE:60", {{"type", "stop"}});
  service->connect(input.list[0]);
  open();
  test::saveScreenshot(host, "midi_sheet", 1280, 720);
  QTest::mouseClick(find<QPushButton>(sheet, "midiCapture_go"), Qt::LeftButton);
  test::processEventsFor(10);
  test::saveScreenshot(host, "midi_sheet_capturing", 1280, 720);
  // The capture is still waiting at this point; closing cancels it, and settle lets that finish
  // before the fixture is taken down.
  sheet->close();
  settle();
}

// ---------------------------------------------------------------- buttons page

struct ButtonsViewFixture : ViewsFixture {
  ManualLoop loop;
  ButtonConfigManager manager{loop, prefs};
  std::vector<std::string> logs;
  // An error gets a "!" in front, so comparing with the plain text also proves that the notice was
  // not an error.
  std::vector<std::string> notices;  // as the banner shows them in English
  std::vector<NoticeText> kept;        // as the banner keeps them for another language
  int changed = 0;
  QPointer<PhysicalButtonsConfigSheet> page;
  // The page's dependencies point at the manager, the preferences and this fixture, so the page
  // has to go before they do.
  ~ButtonsViewFixture() override { dropScreens(); }
  // A named audio cue, a stop cue without a file and a name in mixed scripts, to serve as targets
  // and labels.
  std::vector<SimpleCue> cues{{"c1", CueType::audio, "Abertura", "/show/abertura.wav"},
                              {"c2", CueType::stop, "Stop all", ""},
                              {"c3", CueType::audio, "Aplausos 日本", "aplausos.mp3"}};
  void open() {
    ButtonsPageDeps deps;
    deps.manager = &manager;
    deps.cues = cues;
    deps.prefs = &prefs;
    deps.log = [this](std::string_view tag, std::string_view message) {
      logs.push_back(std::string(tag) + ": " + std::string(message));
    };
    deps.changed = [this] { ++changed; };
    deps.notice = [this](const NoticeText& m, bool error) {
      // Rendered at once in English for simple comparison, while the unrendered notice is kept
      // beside it for the tests that read it in German.
      notices.push_back((error ? "!" : "") + m.render(*AppLocalizations::forLanguage(Language::en)));
      kept.push_back(m);
    };
    deps.texts = [] { return AppLocalizations::forLanguage(Language::en); };
    page = openPhysicalButtonsPage(&host, deps, {});
    test::processEventsFor(10);
  }
  void settle() {
    loop.runUntilIdle();
    test::processEventsFor(10);
  }
  // Presses one option of an open dialog and lets Qt run, so that a dialog it leads to is open
  // before the next call. A failed assertion leaves only this helper, and the calling test carries
  // on after it.
  void choose(const char* dialog, const char* option) {
    QDialog* d = openDialog(dialog);
    ASSERT_TRUE(d) << dialog;
    auto* button = d->findChild<QPushButton*>(option);
    ASSERT_TRUE(button) << option;
    button->click();
    test::processEventsFor(10);
  }
};

TEST_F(ButtonsViewFixture, LearnModeWhileOpenAndACaptureOpensTheEditor) {
  open();
  EXPECT_TRUE(manager.listening());
  EXPECT_EQ(find<QLabel>(page, "buttonsCount")->text(), "0 botão(ões) gravado(s)");
  EXPECT_TRUE(find<QWidget>(page, "buttonsEmpty"));
  // With the page open, a press is shown in the test line instead of running its command.
  manager.reportLearnedKey("midi:NOTE:60");
  EXPECT_EQ(find<QLabel>(page, "buttonsTestText")->text(), "Botão reconhecido: midi:NOTE:60");
  // A key starting with ws: is shown under a readable name, while the MIDI key above is shown as
  // it stands.
  manager.reportLearnedKey("ws:3");
  EXPECT_EQ(find<QLabel>(page, "buttonsTestText")->text(), "Botão reconhecido: Control Button 3");

  QTest::mouseClick(find<QPushButton>(page, "buttonsRecord"), Qt::LeftButton);
  ASSERT_TRUE(openDialog("buttonCaptureDialog"));
  // The page was already listening, so the dialog is told apart by isCapturing: the next key now
  // goes to the recording and not to the test line.
  ASSERT_TRUE(manager.isCapturing());
  manager.completeCapture("ws:2");
  // The result passes through the loop, which closes the capture dialog and brings up the choice
  // of action used next.
  settle();
  EXPECT_FALSE(openDialog("buttonCaptureDialog"));
  choose("buttonActionDialog", "choice_goto");
  choose("chooseTargetDialog", "choice_c3");
  ASSERT_TRUE(manager.configFor("ws:2"));
  // The target is stored by cue id. The label is written out once from the cue's name, in the
  // language in use when the binding was made.
  EXPECT_EQ(*manager.configFor("ws:2"), (ActionConfig{{"label", "Go to: Aplausos 日本"}, {"type", "goto"}, {"target", "c3"}}));
  EXPECT_EQ(notices.back(), "Button configured: Go to: Aplausos 日本");
  // The binding keeps its label; the notice names it again in the language it is read in.
  EXPECT_EQ(kept.back().render(*AppLocalizations::forLanguage(Language::de)), "Taste konfiguriert: Gehe zu: Aplausos 日本");
  EXPECT_TRUE(find<QWidget>(page, "buttonCard_ws:2"));
  // The closing line is logged for a successful capture as well, so the result line is the one
  // that tells the outcome: ws:2 here, null after a cancel. The search does not depend on their
  // order.
  EXPECT_NE(std::find(logs.begin(), logs.end(), "BTN_CAPTURE: ❌ Diálogo fechado (cancelado)"), logs.end());
  EXPECT_NE(std::find(logs.begin(), logs.end(), "BTN_CAPTURE: 🔍 Modo captura FINALIZADO. Resultado: ws:2"), logs.end());
  // The test never calls save, so this shows that the page stored the new binding itself.
  EXPECT_TRUE(prefs.getText(ButtonConfigManager::kConfigKey));

  page->close();
  settle();
  EXPECT_FALSE(manager.listening()) << "presses run their commands again";
}

TEST_F(ButtonsViewFixture, CancellingTheCaptureOpensNoEditorAndDeleteNeedsNoConfirmation) {
  // Saved before the page opens, so that its card is there to be deleted.
  manager.setConfig("ws:10", {{"label", "Parar execução"}, {"type", "stop"}, {"fade", "0.0"}});
  manager.save();
  open();
  QTest::mouseClick(find<QPushButton>(page, "buttonsRecord"), Qt::LeftButton);
  // Cancelling completes the capture without a key. That path has to end there and not go on to
  // the action dialog with nothing to bind.
  choose("buttonCaptureDialog", "captureCancel");
  settle();
  EXPECT_FALSE(openDialog("buttonActionDialog"));
  EXPECT_EQ(logs.back(), "BTN_CAPTURE: 🔍 Modo captura FINALIZADO. Resultado: null");
  // One click is enough: no dialog is answered between it and the check that the binding is gone.
  QTest::mouseClick(find<QToolButton>(page, "buttonDelete_ws:10"), Qt::LeftButton);
  test::processEventsFor(10);
  EXPECT_FALSE(manager.configFor("ws:10"));
  EXPECT_EQ(notices.back(), "Button removed");
  EXPECT_EQ(kept.back().render(*AppLocalizations::forLanguage(Language::de)), "Taste entfernt");
}

TEST_F(ButtonsViewFixture, DoubleTapWindowAndAudioWithoutCues) {
  manager.setConfig("key:32", {{"label", "Executar próxima célula"}, {"type", "go"}});
  manager.save();
  open();
  // Opens the editor for an existing binding directly, without recording a key first.
  page->editBinding("key:32");
  // The window is offered only once the binding has a double tap, as there is nothing to time
  // before that.
  EXPECT_FALSE(openDialog("buttonActionDialog")->findChild<QPushButton*>("choice_double_window"));
  choose("buttonActionDialog", "choice_double");
  choose("doubleTapDialog", "choice_back");
  // Choosing a double tap also writes a window of 500 ms, so a new one is complete without opening
  // the slider.
  EXPECT_EQ(configValue(*manager.configFor("key:32"), "tap_window_ms"), std::optional<std::string>("500"));
  page->editBinding("key:32");
  choose("buttonActionDialog", "choice_double_window");
  QDialog* window = openDialog("tapWindowDialog");
  ASSERT_TRUE(window);
  // The slider counts in steps, not milliseconds: position 4 is shown as 0.7 s and saved as "700".
  window->findChild<QSlider*>("tapWindowSlider")->setValue(4);
  EXPECT_EQ(window->findChild<QLabel*>("tapWindowSeconds")->text(), "0.7 s");
  window->findChild<QPushButton*>("tapWindowSave")->click();
  test::processEventsFor(10);
  EXPECT_EQ(configValue(*manager.configFor("key:32"), "tap_window_ms"), std::optional<std::string>("700"));
}

TEST_F(ButtonsViewFixture, SettingsScreenshots) {
  // Three different cards for the picture: a control button with a double tap, a keyboard key
  // playing an audio cue, and a plain stop.
  manager.setConfig("ws:1", {{"label", "Executar próxima célula"}, {"type", "go"}, {"double_type", "back"},
                             {"tap_window_ms", "500"}});
  manager.setConfig("key:32", {{"label", "Audio: Aplausos 日本"}, {"type", "audio"}, {"target", "c3"}});
  manager.setConfig("ws:2", {{"label", "Parar execução"}, {"type", "stop"}, {"fade", "0.0"}});
  manager.save();
  open();
  // Fills the test line, so the picture shows a recognised key.
  manager.reportLearnedKey("key:32");
  test::saveScreenshot(host, "buttons_page", 1280, 720);
  page->editBinding("ws:1");
  if (QDialog* d = openDialog("buttonActionDialog")) {
    test::saveScreenshot(*d, "button_binding_editor");
    // Closes the editor without a choice, so that it does not cover the capture dialog that
    // follows.
    d->reject();
  }
  test::processEventsFor(10);
  QTest::mouseClick(find<QPushButton>(page, "buttonsRecord"), Qt::LeftButton);
  if (QDialog* d = openDialog("buttonCaptureDialog")) test::saveScreenshot(*d, "button_capture_dialog");
  // The page closes with the capture dialog still waiting; settle lets the cancelled capture end
  // while the manager exists.
  page->close();
  settle();
}

// ---------------------------------------------------------------- pre-show check

struct PreflightViewFixture : ViewsFixture {
  // Empty until the sheet reports back, so a test can tell a sheet that is still open from one
  // that answered false.
  std::optional<bool> answer;
  int actions = 0;
  int refreshes = 0;
  QPointer<PreShowCheckSheet> sheet;
  // What the next refresh returns. It is read when the refresh runs, so a test may set it after
  // opening the sheet.
  PreflightReport fresh;
  // The audio engine's sound output as the sheet watches it.
  std::optional<AudioOutputEvent> outputTrouble;
  Listeners<AudioOutputEvent> outputEvents;
  // Updates the stored state before telling the listeners, so a sheet that asks for the problem
  // again during the event gets the new one. An output that is back clears the state.
  void tellOutput(const AudioOutputEvent& event) {
    outputTrouble = event.kind == AudioOutputEvent::Kind::back ? std::nullopt : std::optional(event);
    outputEvents.notify(event);
    test::processEventsFor(10);
  }
  void open(PreflightReport report) {
    PreShowCheckDeps deps;
    deps.report = std::move(report);
    // The sheet learns of trouble in two ways: it can ask here for what is already wrong when it
    // opens, and it hears of later changes through the event below.
    deps.outputProblem = [this] { return outputTrouble; };
    deps.onOutputEvent = [this](std::function<void(const AudioOutputEvent&)> fn) { return outputEvents.add(std::move(fn)); };
    deps.onAction = [this] { ++actions; };
    deps.onRefresh = [this]() -> Task<PreflightReport> {
      ++refreshes;
      // Nothing is awaited, so the refresh is over as soon as it starts; the test that needs one
      // in progress supplies its own task.
      co_return fresh;
    };
    // Read through the fixture, so the language has to be set before the sheet is opened.
    deps.texts = [this] { return AppLocalizations::forLanguage(language); };
    sheet = openPreShowCheckSheet(&host, deps, [this](bool goOn) { answer = goOn; });
    test::processEventsFor(10);
  }
  // Two critical findings and two warnings, in the order of their tiles: files, clips, audio
  // route, vision.
  static PreflightReport warnings() {
    PreflightItem files{"playlist_missing_files", "Arquivo não encontrado (2)", "Célula(s) #3, #7–9", PreflightSeverity::critical,
                        "Editar playlist"};
    // Differs from the 2 in the stored title on purpose for the check: the tile must show the text
    // for 4, so it is worded from the number and not from the title.
    files.number = 4;
    files.cells = {3, 7, 8, 9};
    PreflightItem clips{"playlist_invalid_clips", "", "", PreflightSeverity::warning, "Revisar"};
    clips.number = 1;
    clips.cells = {12};
    // The texts are empty because the sheet finds the words for a known id in the current
    // language.
    PreflightItem route{"audio_route_wired", "", "", PreflightSeverity::warning, "Check"};
    PreflightItem vision{"vision_no_poses", "", "", PreflightSeverity::critical, "Calibrar Vision"};
    return PreflightReport({files, clips, route, vision});
  }
};

TEST_F(PreflightViewFixture, CriticalFindingsTurnTheSheetRedAndAPlaylistFindingClosesForTheList) {
  // Even a single critical finding changes the main button to continuing anyway; the warnings
  // alone would not.
  open(warnings());
  auto en = AppLocalizations::forLanguage(Language::en);
  EXPECT_EQ(find<QLabel>(sheet, "preflightSummary")->text().toStdString(), en->criticalIssuesWarnings(2, 2));
  EXPECT_EQ(find<QPushButton>(sheet, "preflightMain")->text().toStdString(), en->continueAnyway());
  EXPECT_EQ(find<QWidget>(sheet, "preflightItem_0")->findChild<QLabel*>("preflightTitle")->text().toStdString(),
            en->fileNotFoundPreflight(4));
  QTest::mouseClick(find<QWidget>(sheet, "preflightItem_0"), Qt::LeftButton);
  test::processEventsFor(10);
  // Closing for the playlist answers false just as a dismissal does. The action count of 1 is what
  // tells them apart.
  EXPECT_EQ(answer, std::optional<bool>(false));
  EXPECT_EQ(actions, 1);
}

// The handle dragged down: a short drag springs back, a long one dismisses without an answer.
TEST_F(PreflightViewFixture, DraggedDownFarEnoughTheSheetIsDismissed) {
  open(warnings());
  QWidget* handle = find<QWidget>(sheet, "preflightDragHandle");
  ASSERT_TRUE(handle);
  // Taken before any drag, as the height the panel must return to after the short one.
  const int fullHeight = sheet->panel()->height();
  // Sends a whole press, move and release to the handle. The move names no button as its cause but
  // the left one as held, which is how Qt reports a drag.
  const auto drag = [&](int dy) {
    const QPointF from = handle->mapToGlobal(QPointF(40, 8));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 8), from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 8 + dy), from + QPointF(0, dy), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    EXPECT_LT(sheet->panel()->height(), fullHeight);  // the sheet follows the drag
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 8 + dy), from + QPointF(0, dy), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
    test::processEventsFor(10);
  };
  // 30 pixels is too short: the sheet stays, gets its full height back and gives no answer.
  drag(30);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->panel()->height(), fullHeight);
  EXPECT_FALSE(answer);
  drag(120);
  EXPECT_FALSE(sheet);
  // The callback does run on a long drag and receives false, with no action counted, the same as
  // for a tap outside.
  EXPECT_EQ(answer, std::optional<bool>(false));
  EXPECT_EQ(actions, 0);
}

TEST_F(PreflightViewFixture, RefreshReplacesTheReportAndHelpReanalyzes) {
  open(warnings());
  // Set only after opening, so the sheet still shows the first report until a refresh fetches this
  // one. The 12 is the number that turns up in the detail line.
  fresh = PreflightReport({PreflightItem{"playlist_ok", "", "", PreflightSeverity::ok, std::nullopt, 12}});
  // The vision finding is the fourth item, hence index 3. It opens a help dialog instead of
  // closing the sheet.
  QTest::mouseClick(find<QWidget>(sheet, "preflightItem_3"), Qt::LeftButton);  // vision help
  QDialog* help = openDialog("preflightHelpDialog");
  ASSERT_TRUE(help);
  // Closes the help and refreshes the sheet beneath it, so a single click must account for both
  // checks below.
  help->findChild<QPushButton*>("helpReAnalyze")->click();
  test::processEventsFor(10);
  EXPECT_FALSE(openDialog("preflightHelpDialog"));
  EXPECT_EQ(refreshes, 1);
  auto en = AppLocalizations::forLanguage(Language::en);
  EXPECT_EQ(find<QLabel>(sheet, "preflightSummary")->text().toStdString(), en->everythingReadyForShow());
  EXPECT_EQ(find<QWidget>(sheet, "preflightItem_0")->findChild<QLabel*>("preflightDetail")->text().toStdString(),
            en->audioCuesCheckedNo(12));
  QTest::mouseClick(find<QPushButton>(sheet, "preflightMain"), Qt::LeftButton);
  test::processEventsFor(10);
  EXPECT_EQ(answer, std::optional<bool>(true));
  EXPECT_EQ(actions, 1);
}

TEST_F(PreflightViewFixture, OneRefreshAtATimeAndAFailedOneKeepsTheReport) {
  // Built by hand instead of through open, because this refresh has to wait and then fail on
  // demand.
  PreShowCheckDeps deps;
  deps.report = warnings();
  // Holds the refresh at its await until the test completes it, so the sheet can be looked at
  // while it is busy.
  Completer gate;
  bool fail = false;
  deps.onRefresh = [&]() -> Task<PreflightReport> {
    ++refreshes;
    Task<void> waiting = gate.future();
    co_await std::move(waiting);
    // Read after the gate has opened, so the test can still decide on failure while the refresh is
    // waiting.
    if (fail) throw std::runtime_error("no audio session");
    co_return PreflightReport();
  };
  std::vector<std::string> errors;
  // Collects exceptions that leave a task; without a handler of its own the test could not count
  // them.
  setTaskErrorHandler([&](std::exception_ptr e) { errors.push_back(describeException(e)); });
  sheet = openPreShowCheckSheet(&host, deps, {});
  test::processEventsFor(10);
  QTest::mouseClick(find<QWidget>(sheet, "preflightRefresh"), Qt::LeftButton);
  test::processEventsFor(10);
  EXPECT_TRUE(find<QWidget>(sheet, "preflightRefreshing"));
  // Called directly because the button has given way to the busy sign. The count stays at 1, so
  // the second request is dropped and not queued.
  sheet->refresh();
  EXPECT_EQ(refreshes, 1);
  fail = true;
  gate.complete();
  test::processEventsFor(10);
  EXPECT_FALSE(sheet->refreshing());
  // The failed refresh leaves the old findings in place and the button returns, so the user can
  // try again.
  EXPECT_EQ(sheet->report(), warnings());
  EXPECT_TRUE(find<QWidget>(sheet, "preflightRefresh"));
  EXPECT_EQ(errors.size(), 1u) << "the failure goes on to the application's handler";
  // The handler refers to the local list of errors, so it has to be removed before that list goes
  // out of scope.
  setTaskErrorHandler({});
}

TEST_F(PreflightViewFixture, ADismissalAnswersFalseAndRunsNoAction) {
  open(PreflightReport());
  // The point lies near the corner, outside the panel, where a click counts as a dismissal.
  QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
  test::processEventsFor(10);
  EXPECT_EQ(answer, std::optional<bool>(false));
  EXPECT_EQ(actions, 0);
}

// Every tile's title, top to bottom.
std::vector<std::string> tileTitles(QWidget* sheet) {
  std::vector<std::string> titles;
  // Tiles are numbered from 0 without gaps, so the first number not found ends the list. A sheet
  // without tiles gives an empty list.
  for (int i = 0;; ++i) {
    auto* tile = sheet->findChild<QWidget*>(QStringLiteral("preflightItem_%1").arg(i));
    if (!tile) return titles;
    titles.push_back(tile->findChild<QLabel*>("preflightTitle")->text().toStdString());
  }
}

// A show whose playlist is fine, checked with no sound output: the banner's words lead the
// sheet as an error and the header counts it; the output coming back while the sheet is up
// takes the line away, and losing it again brings it back.
TEST_F(PreflightViewFixture, NoSoundOutputLeadsTheSheetAsAnErrorUntilTheOutputIsBack) {
  const PreflightReport checked({PreflightItem{"playlist_ok", "", "", PreflightSeverity::ok, std::nullopt, 3},
                                 PreflightItem{"audio_route_wired", "", "", PreflightSeverity::warning, "Check"}});
  // Set directly and not through tellOutput: no event is sent, so the sheet has to ask for the
  // problem when it opens.
  outputTrouble = AudioOutputEvent{AudioOutputEvent::Kind::missing, "", "no audio output device found"};
  language = Language::de;
  open(checked);
  auto de = AppLocalizations::forLanguage(Language::de);
  // Looks the label up anew at each call, as the sheet may have replaced its widgets after an
  // event or a refresh.
  const auto summary = [this] { return find<QLabel>(sheet, "preflightSummary")->text().toStdString(); };
  const auto button = [this] { return find<QPushButton>(sheet, "preflightMain")->text().toStdString(); };
  EXPECT_EQ(tileTitles(sheet), (std::vector<std::string>{de->audioOutputMissingNotice(), de->playlistValidatedPreflight(),
                                                         de->audioOutputWiredInternalPreflight()}));
  // The checked report holds one warning and no critical finding, so the critical one counted here
  // is the missing output.
  EXPECT_EQ(summary(), de->criticalIssuesWarnings(1, 1));
  EXPECT_EQ(button(), de->continueAnyway());

  // With the output back only the warning is left: the header counts that alone and the button
  // offers to start the show again.
  tellOutput(AudioOutputEvent{AudioOutputEvent::Kind::back, "system", ""});
  EXPECT_EQ(tileTitles(sheet), (std::vector<std::string>{de->playlistValidatedPreflight(),
                                                         de->audioOutputWiredInternalPreflight()}));
  EXPECT_EQ(summary(), de->warningsCheckBeforeContinuing(1));
  EXPECT_EQ(button(), de->startShow());

  // A lost output is named in its line, unlike the missing one earlier, which has no device to
  // name.
  tellOutput(AudioOutputEvent{AudioOutputEvent::Kind::lost, "USB interface", "unplugged"});
  EXPECT_EQ(tileTitles(sheet).front(), de->audioOutputLostNotice("USB interface"));
  // A check again keeps the line while the output is still gone, over the new report.
  fresh = checked;
  // The new report knows nothing of the output, so the line must be put in front of it again from
  // the state the sheet watches.
  QTest::mouseClick(find<QWidget>(sheet, "preflightRefresh"), Qt::LeftButton);
  test::processEventsFor(10);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(tileTitles(sheet).front(), de->audioOutputLostNotice("USB interface"));
  EXPECT_EQ(sheet->report(), checked) << "the report stays the checks' own";
  QTest::mouseClick(find<QPushButton>(sheet, "preflightMain"), Qt::LeftButton);
  test::processEventsFor(10);
  // The error informs but does not block: the main button still answers true while the output is
  // gone.
  EXPECT_EQ(answer, std::optional<bool>(true));
}

TEST_F(PreflightViewFixture, NoSoundOutputScreenshots) {
  const PreflightReport checked({PreflightItem{"playlist_ok", "", "", PreflightSeverity::ok, std::nullopt, 3},
                                 PreflightItem{"audio_route_wired", "", "", PreflightSeverity::warning, "Check"}});
  outputTrouble = AudioOutputEvent{AudioOutputEvent::Kind::missing, "", "no audio output device found"};
  // Three languages in two window sizes make six pictures, named by language and width, such as
  // preshow_check_no_output_de_1024.
  for (const auto& [lang, code] : {std::pair{Language::en, "en"}, {Language::de, "de"}, {Language::ja, "ja"}}) {
    for (const auto& [width, height] : {std::pair{1280, 720}, {1024, 600}}) {
      language = lang;
      host.resize(width, height);
      open(checked);
      test::saveScreenshot(host, "preshow_check_no_output_" + std::string(code) + "_" + std::to_string(width), width,
                           height);
      // Closes the sheet before the next round, since open puts a new one on the same host and
      // overwrites the pointer to this one.
      sheet->finish(false, false);
      test::processEventsFor(10);
    }
  }
}

TEST_F(PreflightViewFixture, SettingsScreenshots) {
  open(warnings());
  test::saveScreenshot(host, "preshow_check_warnings", 1280, 720);
  sheet->finish(false, false);
  test::processEventsFor(10);
  // Changed between the two sheets: the second is opened afresh with the same findings, so the
  // pictures differ in language alone.
  language = Language::ja;
  open(warnings());
  test::saveScreenshot(host, "preshow_check_japanese", 1280, 720);
  sheet->finish(false, false);
}

}  // namespace
}  // namespace corvane
