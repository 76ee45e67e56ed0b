// The audio cue editor's controller in virtual time, over a fake voice: loading, the
// preview's gain curve, loop passes and stale attempts, replacement copies, the push to the
// sound-output device, and the clean-up after closing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/editors/audio_cue_editor_controller.h"
#include "base/async.h"
#include "tests/editors/fake_preview_voice.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

using testing::FakePreviewVoice;
using testing::VoiceLog;
using testing::TempFolder;

// A sound-output device whose answers are plain fields set by the test. Control and stop calls are
// recorded, and the two coroutine methods finish without waiting, so one runUntilIdle carries an
// exchange to its end.
class FakeSoundOutput final : public EditorSoundOutput {
 public:
  SoundMirrorStatus status = SoundMirrorStatus::pending;
  std::string name;
  bool accepts = false;
  bool playing = false;
  // The revision a sync returns; left empty it means the sync failed.
  std::optional<std::string> syncAnswer;
  std::vector<std::string> controls;
  std::vector<std::string> stops;
  SoundMirrorStatus statusOf(const SimpleCue&, double) const override { return status; }
  std::string deviceName() const override { return name; }
  std::optional<double> transferProgress() const override { return std::nullopt; }
  Subscription listen(std::function<void()>) override { return {}; }
  // By default the device declines, which makes the editor play the preview on its local voice.
  Task<bool> playCue(SimpleCue, double, bool) override { co_return accepts; }
  // Recorded as "action:value" with the value cut to a whole number, so a seek to 5500.0 reads
  // "seek:5500"; without a value only the action is kept.
  void sendControl(const std::string& action, const std::string&, std::optional<double> value) override {
    controls.push_back(action + (value ? ":" + std::to_string(static_cast<long long>(*value)) : ""));
  }
  void stop(const std::string& cueId) override { stops.push_back(cueId); }
  bool isCuePlaying(const std::string&) const override { return playing; }
  std::optional<SoundMirrorPlaybackReport> lastPlaybackReport(const std::string&) const override {
    return std::nullopt;
  }
  Task<std::optional<std::string>> syncCue(SimpleCue, double) override { co_return syncAnswer; }
  // Uses the real revision function, so the editor can tell an edited cue from the one the device
  // is playing.
  std::string revisionOf(const SimpleCue& cue, double volume) const override { return contentRevision(cue, volume); }
};

class EditorController : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file has to exist because a missing one is reported as an error, but four bytes are
    // enough: the fake voice takes its duration from the log and decodes nothing.
    audioFile = dir.file("take_1.wav");
    std::ofstream(audioFile) << "RIFF";
    playlistDir = dir.file("playlist");
    std::filesystem::create_directories(playlistDir);
  }
  // Closes an editor the test left open, since its callbacks point into this fixture.
  void TearDown() override {
    if (editor && !editor->isClosed()) finishClose();
  }

  AudioCueEditorServices services() {
    AudioCueEditorServices s;
    s.loop = &loop;
    s.makePlayer = [this] {
      auto voice = std::make_unique<FakePreviewVoice>(loop, log);
      // The editor owns the voice and this is only a borrowed pointer for report(), valid while
      // the editor keeps that voice. State read after closing comes from the shared log.
      fake = voice.get();
      return voice;
    };
    s.soundOutput = &output;
    // Keeps file copies off other threads, so that runUntilIdle is enough to see a replacement
    // through.
    s.copyOnWorkerPool = false;
    s.onPanic = [this](std::function<void()> fn) { return panic.add(std::move(fn)); };
    // Answers inside the call with nextPick. An empty nextPick stands for a picker closed without
    // a choice.
    s.pickAudio = [this](AudioPickRequest request, std::function<void(std::optional<PickedAudioFile>)> done) {
      requests.push_back(request);
      done(nextPick);
    };
    return s;
  }

  // Fills in an id when the test gives none and forces the audio type. Notices are stored with
  // "E:" for errors and "I:" for information, so one string checks both kind and text.
  void openEditor(SimpleCue::Fields f) {
    if (f.id.empty()) f.id = "cue-1";
    f.type = CueType::audio;
    editor = std::make_unique<AudioCueEditorController>(
        services(), SimpleCue(std::move(f)), [this] { return playlistDir; },
        [this](const std::string& m, bool error) { notices.push_back((error ? "E:" : "I:") + m); }, 0.7, 0.4);
    editor->attachPreview();
    // A file whose duration is known at once is fully loaded when this returns; tests with a slow
    // or stuck load advance the clock themselves.
    loop.runUntilIdle();
  }

  // Runs close() to its end in virtual time. The first attempt needs no time to pass; when the
  // voice is stuck, close() gives up waiting after kDisposeWaitMs, so one millisecond more must be
  // enough.
  void finishClose() {
    bool done = false;
    // A static coroutine with parameters and not a capturing lambda: parameters are copied into
    // the coroutine's frame, while captures would die with the lambda object.
    struct Local {
      static Task<void> run(Task<void> t, bool* flag) {
        co_await std::move(t);
        *flag = true;
      }
    };
    spawn(Local::run(editor->close(), &done));
    loop.runUntilIdle();
    if (!done) loop.advance(AudioCueEditorController::kDisposeWaitMs + 1);
    ASSERT_TRUE(done);
  }

  // Starts the preview and lets it reach the playing state.
  void play() {
    editor->togglePreview();
    loop.runUntilIdle();
    // A failed ASSERT leaves only this helper and the calling test goes on, so its later checks
    // may fail as well.
    ASSERT_TRUE(editor->values().preview.playing);
  }

  ManualLoop loop;
  TempFolder dir;
  std::string audioFile;
  std::string playlistDir;
  // Shared with the voice, so it can still be read once the editor has released the voice.
  std::shared_ptr<VoiceLog> log = std::make_shared<VoiceLog>();
  FakePreviewVoice* fake = nullptr;
  FakeSoundOutput output;
  std::optional<PickedAudioFile> nextPick;
  std::vector<AudioPickRequest> requests;
  std::vector<std::string> notices;
  std::unique_ptr<AudioCueEditorController> editor;
  Listeners<> panic;
};

TEST_F(EditorController, LoadingFitsTheTrimAndEnablesSave) {
  // Durations and positions of the voice are in microseconds, while the editor's values are in
  // seconds: 42'500'000 becomes 42.5.
  log->duration = 42'500'000;
  openEditor({.path = audioFile});
  const auto& v = editor->values();
  EXPECT_TRUE(v.audioLoaded);
  EXPECT_TRUE(v.durationKnown);
  EXPECT_DOUBLE_EQ(v.trimEnd, 42.5);
  EXPECT_TRUE(canSave(v));
  const auto saved = editor->save();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->id(), "cue-1");
  // An end that was never moved from the file's end is saved as 0 and not as 42.5.
  EXPECT_EQ(saved->endAt(), 0);
}

TEST_F(EditorController, ADurationLearntAfterTheLoadStillCounts) {
  // The voice answers "unknown" three times, so the load is still open after openEditor and
  // finishes after three polling intervals.
  log->unknownDurationAnswers = 3;
  log->duration = 30'000'000;
  openEditor({.path = audioFile});
  EXPECT_TRUE(editor->values().loading);
  loop.advance(AudioCueEditorController::kDurationPollMs * 3);
  EXPECT_TRUE(editor->values().audioLoaded);
  EXPECT_DOUBLE_EQ(editor->values().clipDuration, 30);

  // openEditor replaces the controller, so the first one must be closed before a second is opened.
  finishClose();
  log->unknownDurationAnswers = 1000;
  openEditor({.path = audioFile});
  loop.advance(10'000);
  EXPECT_FALSE(editor->values().loading);
  EXPECT_FALSE(editor->values().audioLoaded);  // no length, no notice: just not loaded
  EXPECT_TRUE(editor->values().loadAttempted);
  EXPECT_TRUE(notices.empty());
}

TEST_F(EditorController, APackagedSoundLoadsWithoutTheDiskAndReplacesThroughThePicker) {
  // No such file exists beside the test, so the load succeeds only if the path is taken as an
  // asset and never looked up on disk.
  openEditor({.path = "assets/demo/bell.wav"});
  ASSERT_TRUE(log->source);
  EXPECT_EQ(log->source->kind, AudioSource::Kind::Asset);
  EXPECT_EQ(log->source->path, "assets/demo/bell.wav");
  EXPECT_TRUE(editor->values().audioLoaded);
  editor->replaceFile();  // nothing picked
  loop.runUntilIdle();
  ASSERT_EQ(requests.size(), 1u);
  // A packaged sound has no folder on disk that the picker could offer.
  EXPECT_FALSE(requests[0].offerCurrentFolder);
  EXPECT_EQ(requests[0].extensions.size(), 10u);
  EXPECT_EQ(editor->values().path, "assets/demo/bell.wav");
  EXPECT_FALSE(editor->values().replacing);
}

TEST_F(EditorController, AMissingFileOrATimeOutFailsWithANoticeAndSaveStaysOff) {
  openEditor({.path = dir.file("gone.wav")});
  EXPECT_FALSE(editor->values().audioLoaded);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "E:Error loading audio: File not found: " + dir.file("gone.wav"));
  EXPECT_FALSE(editor->save());
  finishClose();

  notices.clear();
  log->hangSource = true;
  openEditor({.path = audioFile});
  EXPECT_TRUE(editor->values().loading);
  // One millisecond past the 10 s allowed for loading; the source never answers, so only the time
  // limit can end it.
  loop.advance(10'001);
  EXPECT_FALSE(editor->values().loading);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("time-out"), std::string::npos) << notices[0];
  finishClose();
  loop.advance(60'000);  // the stuck load gives up at last, and the queued dispose runs
  EXPECT_TRUE(log->disposed);
}

TEST_F(EditorController, GainCurveFadesInOnTheFirstPassAndOutOnTheLast) {
  log->duration = 60'000'000;
  // The trim runs from 10 s to 20 s and plays three times. Fade-in covers 10 to 12 s of the first
  // pass and fade-out 16 to 20 s of the last, both scaled by the volume of 0.8.
  openEditor({.path = audioFile, .volume = 0.8, .loop = true, .loopCount = 3, .fadeIn = 2, .fadeOut = 4,
              .startAt = 10, .endAt = 20});
  play();
  EXPECT_EQ(log->seeks.back(), 10'000'000);
  EXPECT_NEAR(log->volumes.back(), 0.0, 1e-9);  // starts at the trim start: silent
  // One second into the 2 s fade-in is half of 0.8, so 0.4.
  fake->report(11'000'000);
  loop.runUntilIdle();
  EXPECT_NEAR(log->volumes.back(), 0.4, 1e-9);
  fake->report(12'500'000);
  loop.runUntilIdle();
  EXPECT_NEAR(log->volumes.back(), 0.8, 1e-9);
  EXPECT_TRUE(editor->values().preview.fadeInPassed);
  // First pass: no fade-out near its end.
  fake->report(19'000'000);
  loop.runUntilIdle();
  EXPECT_NEAR(log->volumes.back(), 0.8, 1e-9);
  fake->report(20'000'000);  // end of pass 1: rewind, fade-in not again
  loop.runUntilIdle();
  EXPECT_EQ(editor->values().preview.loopPassesDone, 1);
  EXPECT_EQ(log->seeks.back(), 10'000'000);
  // If the fade-in ran again, 0.5 s into it would give 0.25 × 0.8 = 0.2; full volume shows that it
  // applies to the first pass only.
  fake->report(10'500'000);
  loop.runUntilIdle();
  EXPECT_NEAR(log->volumes.back(), 0.8, 1e-9);
  // Ends the second pass, which makes the next one the last and switches the fade-out on.
  fake->report(20'000'000);
  loop.runUntilIdle();
  EXPECT_EQ(editor->values().preview.loopPassesDone, 2);
  fake->report(18'000'000);  // last pass: 2 s left of a 4 s fade-out
  loop.runUntilIdle();
  EXPECT_NEAR(log->volumes.back(), 0.4, 1e-9);
  fake->report(20'000'000);
  loop.runUntilIdle();
  EXPECT_FALSE(editor->values().preview.playing);  // three passes, then it stops and rewinds
  EXPECT_FALSE(editor->values().preview.started);
  EXPECT_FALSE(log->playing);
}

TEST_F(EditorController, PositionsBeforeTheTrimStartSeekThereAndNothingElse) {
  openEditor({.path = audioFile, .startAt = 3, .endAt = 8});
  play();
  // Counted after the start has set its own gain. A position before the trim start must only cause
  // the seek, so the number of volume writes may not grow.
  const auto volumes = log->volumes.size();
  fake->report(1'000'000);
  loop.runUntilIdle();
  EXPECT_EQ(log->seeks.back(), 3'000'000);
  EXPECT_EQ(log->volumes.size(), volumes);
}

TEST_F(EditorController, TheVoiceAdvancesInVirtualTimeAndTheEndOfFileEndsThePass) {
  // A 2 s file without a trim: here the voice's own clock reports the positions, not the test.
  log->duration = 2'000'000;
  openEditor({.path = audioFile});
  play();
  loop.advance(1000);
  // The tolerance covers the gap between two position reports.
  EXPECT_NEAR(editor->values().preview.position, 1.0, 0.03);
  EXPECT_NEAR(static_cast<double>(editor->previewPositionMs()), 1000, 30);
  // 1000 + 1100 ms passes the 2000 ms end of the file, so the preview stops and its position goes
  // back to 0.
  loop.advance(1100);  // the completion publishes the stored duration
  EXPECT_FALSE(editor->values().preview.playing);
  EXPECT_EQ(editor->values().preview.position, 0);
}

TEST_F(EditorController, AStaleAttemptNeitherPlaysNorReports) {
  // Makes every resume that is reached fail, so the number of notices shows how many attempts got
  // that far.
  log->failResume = "device busy";
  openEditor({.path = audioFile});
  editor->togglePreview();
  editor->togglePreview();  // the second press outdates the first before it resumes
  loop.runUntilIdle();
  ASSERT_EQ(notices.size(), 1u);  // only the current attempt reports
  EXPECT_EQ(notices[0], "E:Error: device busy");
  EXPECT_FALSE(editor->values().preview.playing);
  // With the failure removed the start would succeed, so silence below can only come from the stop
  // that outdated it.
  log->failResume.reset();
  editor->togglePreview();
  editor->stopPreview();  // reset while the start is on its way
  loop.runUntilIdle();
  EXPECT_FALSE(editor->values().preview.playing);
  EXPECT_FALSE(log->playing);
}

TEST_F(EditorController, ACueWithoutAFileStillPreviewsWithItsTrimAfterOneIsChosen) {
  // With no path nothing is loaded on opening, so the position listener has to be attached when
  // the first file arrives.
  openEditor({.title = "", .fadeIn = 1, .startAt = 0});
  EXPECT_FALSE(editor->values().loadAttempted);
  const auto picked = dir.file("bells.wav");
  std::ofstream(picked) << "RIFF";
  nextPick = PickedAudioFile{picked, "bells.wav", false};
  log->duration = 5'000'000;
  editor->replaceFile();
  loop.runUntilIdle();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].offerCurrentFolder);
  EXPECT_EQ(requests[0].title, "Select Audio File");
  ASSERT_TRUE(editor->values().audioLoaded);
  // An empty title is filled from the picked file's name without its extension.
  EXPECT_EQ(editor->values().title, "bells");
  editor->setTrimRange(1, 3);
  play();
  // With the trim at 1 to 3 s and a 1 s fade-in, 1.5 s lies halfway through the fade.
  fake->report(1'500'000);  // the listener attached at this first load: the fade applies
  loop.runUntilIdle();
  EXPECT_NEAR(log->volumes.back(), 0.5, 1e-9);
  fake->report(3'000'000);  // and the trim end stops the preview
  loop.runUntilIdle();
  EXPECT_FALSE(editor->values().preview.playing);
}

TEST_F(EditorController, ClosingWhilePlayingReleasesTheVoice) {
  openEditor({.path = audioFile});
  play();
  EXPECT_TRUE(log->playing);
  // cancel() alone does not release the voice; that happens in close(), which finishClose runs.
  editor->cancel();
  finishClose();
  EXPECT_FALSE(log->playing);
  EXPECT_TRUE(log->disposed);
  loop.advance(1000);  // no position ticks reach the closed editor
}

TEST_F(EditorController, ThePanicStopsThePreviewToo) {
  openEditor({.path = audioFile});
  play();
  // Goes through the same subscription the editor made with onPanic, without touching the editor
  // directly.
  panic.notify();
  loop.runUntilIdle();
  EXPECT_FALSE(log->playing);
  EXPECT_FALSE(editor->values().preview.playing);
}

TEST_F(EditorController, ClosingWithAStartInFlightLeavesNoVoicePlaying) {
  openEditor({.path = audioFile});
  // The loop is not run here, so close() meets a start that has not resumed yet. If that start
  // went on afterwards, the voice would play with no editor left to stop it.
  editor->togglePreview();  // the start is still on its way when the dialog goes
  finishClose();
  // Gives leftover timers and tasks up to 2 s to finish, so a late resume would show in the log.
  loop.advanceUntilIdle(2000);
  EXPECT_FALSE(log->playing);
  EXPECT_TRUE(log->disposed);
}

TEST_F(EditorController, ReplacementCopiesAreKeptOnlyWhenTheCueUsesThem) {
  openEditor({.title = "take", .path = audioFile});
  const auto one = dir.file("one.mp3");
  const auto two = dir.file("two");
  std::ofstream(one) << "1";
  std::ofstream(two) << "2";
  nextPick = PickedAudioFile{one, "one.mp3", false};
  editor->replaceFile();
  loop.runUntilIdle();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].offerCurrentFolder);
  EXPECT_EQ(editor->values().title, "take");  // not the opened file's name: kept
  const std::string firstCopy = editor->values().path;
  EXPECT_TRUE(std::filesystem::exists(firstCopy));
  // The editor works on a copy in the playlist's media folder, not on the picked file itself.
  EXPECT_EQ(std::filesystem::path(firstCopy).parent_path(), std::filesystem::path(playlistDir) / "media");
  nextPick = PickedAudioFile{two, "two", false};
  editor->replaceFile();
  loop.runUntilIdle();
  const std::string secondCopy = editor->values().path;
  // The picked file has no extension, so the copy is given .m4a.
  EXPECT_EQ(std::filesystem::path(secondCopy).extension(), ".m4a");
  // The first copy was made in this session and is no longer used, so the second replacement
  // removes it.
  EXPECT_FALSE(std::filesystem::exists(firstCopy));
  // Saving before closing is what keeps the second copy; the close only deletes copies that the
  // saved cue does not use.
  ASSERT_TRUE(editor->save());
  finishClose();
  EXPECT_TRUE(std::filesystem::exists(secondCopy));
}

TEST_F(EditorController, CancelAfterAReplacementDeletesTheCopy) {
  openEditor({.path = audioFile});
  const auto one = dir.file("one.wav");
  std::ofstream(one) << "1";
  nextPick = PickedAudioFile{one, "one.wav", false};
  editor->replaceFile();
  loop.runUntilIdle();
  const std::string copy = editor->values().path;
  ASSERT_TRUE(std::filesystem::exists(copy));
  editor->cancel();
  finishClose();
  EXPECT_FALSE(std::filesystem::exists(copy));
  // Only the copy made by the editor is deleted; the picked file and the cue's original file
  // belong to the user.
  EXPECT_TRUE(std::filesystem::exists(one));
  EXPECT_TRUE(std::filesystem::exists(audioFile));
}

TEST_F(EditorController, AReplacementThatCannotLoadBringsTheOldFileBack) {
  log->duration = 30'000'000;
  // The title equals the file name, so a replacement may rename it. That makes the title part of
  // what has to be put back, along with the path and the trim.
  openEditor({.title = "take_1.wav", .path = audioFile, .startAt = 2, .endAt = 9});
  const auto bad = dir.file("bad.wav");
  std::ofstream(bad) << "x";
  nextPick = PickedAudioFile{bad, "bad.wav", false};
  // Set after the opening load, so that one succeeds and the replacement's load fails.
  log->failSource = true;
  editor->replaceFile();
  loop.runUntilIdle();
  const auto& v = editor->values();
  EXPECT_EQ(v.path, audioFile);
  EXPECT_EQ(v.title, "take_1.wav");
  EXPECT_DOUBLE_EQ(v.trimStart, 2);
  EXPECT_DOUBLE_EQ(v.trimEnd, 9);
  EXPECT_FALSE(v.replacing);
  EXPECT_TRUE(v.createdCopies.empty());
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices[0], "E:Error loading audio: cannot decode");
  // The copy was made before the load was tried, so the failure has to remove it; the media folder
  // itself stays.
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(playlistDir) / "media"));
}

TEST_F(EditorController, SyncStoresTheRevisionOrReportsTheFailure) {
  openEditor({.path = audioFile, .moduleParams = std::make_shared<const Json>(Json{{"soundMirrorEnabled", true}})});
  EXPECT_TRUE(editor->values().mirrorEnabled);
  EXPECT_EQ(editor->soundOutputPanel().text, "Alterações ainda não enviadas para Aparelho de som.");
  EXPECT_TRUE(editor->soundOutputPanel().syncEnabled);
  // syncAnswer is still empty, so this first sync fails and must only leave an error notice.
  editor->syncSoundOutput();
  loop.runUntilIdle();
  EXPECT_EQ(notices.back(), "E:Não foi possível sincronizar com Aparelho de som.");
  output.syncAnswer = "rev-9";
  output.name = "Tablet";
  editor->syncSoundOutput();
  loop.runUntilIdle();
  EXPECT_EQ(notices.back(), "I:Célula sincronizada com Tablet.");
  // The revision from the successful sync is written into the saved cue's module parameters, where
  // a later comparison can find it.
  const auto saved = editor->save();
  EXPECT_EQ(saved->moduleParams()->value("soundMirrorRev", ""), "rev-9");
}

TEST_F(EditorController, APreviewOnTheDeviceTogglesThereAndSeeksFromTheFileStart) {
  // The device takes the cue, so the preview runs there and the local voice stays silent.
  output.accepts = true;
  openEditor({.path = audioFile, .startAt = 4, .endAt = 9,
              .moduleParams = std::make_shared<const Json>(Json{{"soundMirrorEnabled", true}})});
  editor->togglePreview();
  loop.runUntilIdle();
  EXPECT_TRUE(editor->values().preview.mirrorActive);
  EXPECT_FALSE(log->playing);  // nothing local
  EXPECT_EQ(editor->previewPositionMs(), 0);  // no report yet: 0, never negative
  output.playing = true;
  // The cue is already playing on the device with unchanged content, so the press becomes a pause
  // toggle and not a new start.
  editor->togglePreview();
  EXPECT_EQ(output.controls.back(), "togglePause");
  // The editor's position counts from the trim start and the device's from the file start: 4 + 1.5
  // = 5.5 s, sent as 5500 ms.
  editor->seekPreview(1.5);
  EXPECT_EQ(output.controls.back(), "seek:5500");
  editor->setFadeIn(1);  // the content changed: the next press starts afresh
  editor->togglePreview();
  loop.runUntilIdle();
  // The first stop comes from restarting with the edited cue, the second from closing while the
  // device holds the preview.
  EXPECT_EQ(output.stops.size(), 1u);
  finishClose();
  EXPECT_EQ(output.stops.size(), 2u);
}

TEST(ReplaceCueById, ADeletedCueIsNotBroughtBack) {
  const std::vector<SimpleCue> list{SimpleCue("a", CueType::audio, "A", ""), SimpleCue("b", CueType::wait, "B", "")};
  const SimpleCue edited("a", CueType::audio, "A2", "");
  // Replaces the entry with the same id in a new list and leaves the given one as it was, which is
  // why list can be used again below.
  const auto replaced = replaceCueById(list, edited);
  ASSERT_TRUE(replaced);
  EXPECT_EQ((*replaced)[0].title(), "A2");
  // The list no longer holds "a", as after a deletion during editing. The result is nullopt and
  // not a list with the cue added again.
  EXPECT_EQ(replaceCueById({list[1]}, edited), std::nullopt);
}

}  // namespace
}  // namespace corvane
