// Both ends of the sound mirror on 127.0.0.1: the show computer's host and a sound-output
// device whose cues play on the real engine, rendered on the offline audio device.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "app/audio/audio_diagnostics.h"
#include "app/audio/simple_audio_players_engine.h"
#include "app/mirror/sound_mirror_client.h"
#include "app/mirror/sound_mirror_host.h"
#include "app/mirror/sound_mirror_policy.h"
#include "app/mirror/sound_mirror_reporting.h"
#include "app/mirror/sound_output_engine.h"
#include "app/storage/corvane_storage_service.h"
#include "mirror_fixture.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "tests/platform/audio/audio_fixtures.h"

namespace corvane {
namespace {

using namespace mirrortest;
namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kBuffer = 256;

// The `soundMirrorEnabled` parameter marks the cue for the mirror. The type can be overridden to
// build a cue that the device will refuse.
SimpleCue mirroredCue(const std::string& id, const std::string& path, CueType type = CueType::audio) {
  SimpleCue::Fields f;
  f.id = id;
  f.type = type;
  f.title = "Tone " + id;
  f.path = path;
  f.moduleParams = std::make_shared<const Json>(Json{{"soundMirrorEnabled", true}});
  return SimpleCue(f);
}

// Holds both ends on one loop: `mirror` is the show computer's side; `device`, `engine`, `speaker`
// and `reporting` form the sound output. The callbacks write into plain lists and counters that
// the tests poll with `waitFor`. Sound moves on only when a test renders `output`.
struct Mirror : PairedLoopback {
  std::unique_ptr<SoundMirrorHost> mirror;
  std::unique_ptr<CorvaneStorageService> storage;
  std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
  std::unique_ptr<SoundMirrorClient> device;
  std::shared_ptr<MixerAudioPlugin> plugin;
  std::shared_ptr<OfflineAudioDevice> output;
  std::unique_ptr<SimpleAudioPlayersEngine> engine;
  std::unique_ptr<SoundOutputEngine> speaker;
  std::unique_ptr<SoundMirrorReporting> reporting;
  std::vector<std::string> notices, failedPlays, statuses;
  std::vector<EngineEvent> remoteEvents;
  int resyncs = 0;
  std::string tone;

  void SetUp() override {
    PairedLoopback::SetUp();
    // A fatal assertion in the base only leaves the base's own function, so without this check the
    // setup would go on with a host or client that was never made.
    if (HasFatalFailure()) return;
    // The diagnostics are one instance for the whole process; they are reset here and again at the
    // end so that no test sees another's state.
    AudioDiagnostics::instance().resetForTesting();
    mirror = std::make_unique<SoundMirrorHost>(loop, *host);
    mirror->attach();
    mirror->onNotice = [&](const std::string& text) { notices.push_back(text); };
    mirror->onPlayFailed = [&](const std::string& id) { failedPlays.push_back(id); };
    mirror->onRemoteEvent = [&](const EngineEvent& e) { remoteEvents.push_back(e); };
    mirror->onResyncNeeded = [&] { ++resyncs; };

    const std::string docs = (dir / "Documents").string();
    storage = std::make_unique<CorvaneStorageService>(loop, [docs] { return docs; });
    device = std::make_unique<SoundMirrorClient>(loop, *storage, prefs, dir / "Documents" / "sound_mirror");
    device->onStatus = [&](const std::string& text, bool) { statuses.push_back(text); };
    plugin = makeMixerAudioPlugin((dir / "assets").string(), loop);
    output = plugin->openOfflineOutput(kRate, kBuffer);
    engine = std::make_unique<SimpleAudioPlayersEngine>(loop, plugin);
    finish(engine->init());
    speaker = std::make_unique<SoundOutputEngine>(*device, *engine, *storage);
    // Closes the circle back to the show computer: the engine's events enter here and leave
    // through the speaker's hooks as reports.
    reporting = std::make_unique<SoundMirrorReporting>(loop, &engine->events(), speaker->reportingHooks());

    tone = (dir / "show" / "tone.wav").string();
    fs::create_directories(dir / "show");
    // A constant level of 0.25 lies far above the 1e-4 that `render` takes for sound, and five
    // seconds leave time to stop the cue while it still plays.
    ASSERT_TRUE(audiotest::writeWav(tone, audiotest::constant(kRate, 2, 5.0, 0.25f)));

    finish(device->activate(client, "Caixa da sala"));
    // Activation ends on the device's side; the host learns of it by message. Waiting here lets
    // each test start with a known companion.
    ASSERT_TRUE(waitFor([&] { return mirror->isCompanionAlive(); }));
    EXPECT_EQ(mirror->companionName(), "Caixa da sala");
  }

  // The order matters. The device leaves the mirror while everything still runs, then the
  // reporting and the speaker go before the engine and device they refer to. The host's mirror
  // goes before the base takes down the controller it was built on, and the storage outlives the
  // device that uses it. The null checks cover a setup that ended early.
  void TearDown() override {
    if (device) finish(device->stopMirroring());
    client.reset();  // the device disconnected and disposed it
    reporting.reset();
    speaker.reset();
    if (engine) finish(engine->panicStopAll());
    // Each call asks for 2,400 frames, which `render` rounds up to ten buffers or 2,560 frames.
    // Twenty calls therefore play out about 1.07 s after the panic stop.
    for (int i = 0; i < 20 && output; ++i) render(kRate / 20);
    // A sound still decoding on the worker pool hands its result back through the loop: let it
    // land before the engine goes, or its continuation is left waiting for ever.
    waitFor([] { return false; }, 300);
    device.reset();
    engine.reset();
    output.reset();
    plugin.reset();
    mirror.reset();
    storage.reset();
    PairedLoopback::TearDown();
    AudioDiagnostics::instance().resetForTesting();
  }

  // Renders like a card while the loop runs; true once a sample sounds.
  bool render(int frames) {
    // Two interleaved channels, so a buffer of 256 frames needs 512 floats.
    std::vector<float> out(static_cast<std::size_t>(kBuffer) * 2);
    bool sounded = false;
    // Works in whole buffers: a frame count that is no multiple of 256 is rounded up, and zero
    // renders nothing.
    for (int done = 0; done < frames; done += kBuffer) {
      output->render(out.data(), kBuffer);
      for (float s : out) sounded = sounded || std::abs(s) > 1e-4f;
      // Messages, timers and decoding results arrive through the Qt loop, so it gets a turn after
      // each buffer; otherwise a long render would hold them all back.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return sounded;
  }
  // The limit is wall-clock time, since decoding and the network take real time however fast the
  // offline device renders. Each pass renders 1,024 frames, about 21 ms of audio.
  bool renderUntilSound(int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      if (render(kBuffer * 4)) return true;
    }
    return false;
  }
};

TEST_F(Mirror, ASyncedCuePlaysOnTheDevicesEngineAndReportsBack) {
  const SimpleCue cue = mirroredCue("c1", tone);
  // The volume is part of the revision, so the status must be asked with the same 0.8 that is
  // later synced; another value would describe another revision.
  EXPECT_EQ(mirror->statusOf(cue, 0.8), SoundMirrorStatus::pending);
  EXPECT_EQ(mirror->cuesNeedingSync({cue}, [](const SimpleCue&) { return 0.8; }).size(), 1u);
  const auto rev = finish(mirror->syncCue(cue, 0.8), 30000);
  ASSERT_TRUE(rev) << (statuses.empty() ? "" : statuses.back());
  EXPECT_EQ(*rev, soundMirrorRevision(cue, 0.8));
  EXPECT_EQ(mirror->statusOf(cue, 0.8), SoundMirrorStatus::ready);
  EXPECT_TRUE(mirror->cuesNeedingSync({cue}, [](const SimpleCue&) { return 0.8; }).empty());
  // The device must hold the very revision the host computed. Its receipt is also written to the
  // preferences, the store that a later instance of the client is given.
  EXPECT_EQ(device->validatedRevs().at("c1"), *rev);
  ASSERT_EQ(device->receipts().count("c1"), 1u);
  EXPECT_TRUE(prefs->getText(kSoundOutputReceiptsKey)->find("c1") != std::string::npos);
  // A second sync of the same revision sends nothing and answers at once.
  EXPECT_EQ(finish(mirror->syncCue(cue, 0.8), 1000), rev);

  // GO on the show computer: the cue sounds on the device, not locally.
  ASSERT_TRUE(finish(mirror->playCue(cue, 0.8)));
  EXPECT_TRUE(mirror->isCuePlaying("c1"));
  EXPECT_TRUE(renderUntilSound());
  EXPECT_TRUE(engine->isPlaying("c1"));
  // The predicate renders as well as looks: the offline device has no clock of its own, so without
  // it the engine would make no progress towards the events awaited here.
  ASSERT_TRUE(waitFor([&] {
    render(kBuffer);
    return std::any_of(remoteEvents.begin(), remoteEvents.end(),
                       [](const EngineEvent& e) { return e.type == EngineEventType::playing && e.cueId == "c1"; });
  }));
  EXPECT_TRUE(waitFor([&] {
    render(kBuffer);
    return mirror->lastPlaybackReport("c1").has_value();
  }));

  // The stop of the show computer reaches the device's engine.
  mirror->stop(std::string("c1"), 0);
  // The host drops its play record at once, without waiting for the device. The engine on the far
  // side stops only after the message has arrived, hence the wait that follows.
  EXPECT_FALSE(mirror->isCuePlaying("c1"));
  EXPECT_TRUE(waitFor([&] {
    render(kBuffer);
    return !engine->isPlaying("c1");
  }));

  // A changed title is a new revision: the cue is pending again.
  SimpleCue::Changes retitle;
  retitle.title = "Renamed";
  EXPECT_EQ(mirror->statusOf(cue.copyWith(retitle), 0.8), SoundMirrorStatus::pending);
}

TEST_F(Mirror, ACueTheDeviceCannotTakeEndsItsSyncAtOnce) {
  // A stop cue is no audio cue: the device names it back instead of staying silent.
  const SimpleCue cue = mirroredCue("s1", tone, CueType::stop);
  QElapsedTimer clock;
  clock.start();
  const auto rev = finish(mirror->syncCue(cue, 1.0), 20000);
  EXPECT_FALSE(rev);
  // `finish` would wait up to 20 s. Ending in under 10 s shows that the refusal itself ended the
  // sync and not the time limit.
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_FALSE(device->validatedRevs().count("s1"));
}

TEST_F(Mirror, APlayTheDeviceCannotServeComesBackAsAFailedPlay) {
  const SimpleCue cue = mirroredCue("c2", tone);
  ASSERT_TRUE(finish(mirror->syncCue(cue, 1.0), 30000));
  // The device loses its file: the play finds the cue not ready there.
  for (const auto& entry : fs::directory_iterator(device->folder())) fs::remove(entry.path());
  // The play is still accepted, because the host goes by the revision it knows to be synced. That
  // the file is gone comes out only on the device, and its answer then clears the play record and
  // asks for a resync.
  ASSERT_TRUE(finish(mirror->playCue(cue, 1.0)));
  ASSERT_TRUE(waitFor([&] { return !failedPlays.empty(); }));
  EXPECT_EQ(failedPlays[0], "c2");
  EXPECT_FALSE(mirror->isCuePlaying("c2"));
  EXPECT_TRUE(waitFor([&] { return resyncs > 0; }));
  EXPECT_FALSE(engine->isPlaying("c2"));
  // The home screen then plays it here once; the mark is consumed by that one play.
  mirror->forceLocalOnce("c2");
  // False means that the mirror did not take the play, so the caller has to sound the cue locally.
  EXPECT_FALSE(finish(mirror->playCue(cue, 1.0)));
}

// Works on the policy through its hooks alone: `cues` gives the positions, `dispatched` records
// which were started locally, and `shown` stands for the life of the screen.
TEST_F(Mirror, ThePolicySyncsOnceTheCompanionHasSaidWhatItHoldsAndPlaysAFailedCueHereOnce) {
  const std::vector<SimpleCue> cues = {mirroredCue("a", tone), mirroredCue("b", tone)};
  const auto volumeOf = [](const SimpleCue& c) { return c.volume(); };
  bool shown = true;
  std::vector<int> dispatched;
  int refreshes = 0;
  SoundMirrorShow show;
  show.alive = [&] { return shown; };
  show.mounted = [] { return true; };
  show.cues = [&]() -> const std::vector<SimpleCue>& { return cues; };
  show.dispatchCue = [&](int index) { dispatched.push_back(index); };
  show.refresh = [&] { ++refreshes; };
  // The subscription must be kept for the length of the test. The policy takes over
  // `onPlayFailed`, so the calls below reach it and not the fixture's list.
  Subscription policy = attachSoundMirrorPolicy(*mirror, std::move(show));

  // The companion says what it holds: everything it lacks is sent, unasked.
  mirror->requestState();
  EXPECT_TRUE(waitFor([&] { return mirror->cuesNeedingSync(cues, volumeOf).empty(); }, 30000))
      << (statuses.empty() ? "" : statuses.back());
  EXPECT_GT(refreshes, 0);

  // A play the companion could not serve runs here, at its cell, and only that once.
  mirror->onPlayFailed("b");
  mirror->onPlayFailed("unknown");
  // "b" is the second cue and so index 1; an id that is not in the show dispatches nothing.
  EXPECT_EQ(dispatched, std::vector<int>{1});
  // The failed play left a mark that sends the next play of this cue to the local side. That call
  // uses it up, and the second goes to the companion again.
  EXPECT_FALSE(finish(mirror->playCue(cues[1], 1.0)));
  EXPECT_TRUE(finish(mirror->playCue(cues[1], 1.0)));
  // A show that is gone is left alone.
  shown = false;
  mirror->onPlayFailed("a");
  EXPECT_EQ(dispatched, std::vector<int>{1});
  // The second play did reach the device, so its sound is stopped before the hooks' local
  // variables go.
  finish(engine->panicStopAll());
}

TEST_F(Mirror, OnlyTheDesignatedDeviceIsTheCompanionAndAChangeIsShown) {
  auto other = pairClient("Other");
  ASSERT_TRUE(other);
  // The host gives no id for a fresh pairing here, so the second device is found as the connected
  // one that is not the fixture's.
  std::string otherId;
  for (const auto& id : host->connectedDeviceIds())
    if (id != deviceId) otherId = id;
  auto announce = [&](const std::string& commandId) {
    other->send(makeRemoteMessage("soundState", Json{{"cues", Json::object()}, {"name", "Other"}}, std::nullopt, commandId));
  };

  mirror->designateCompanion(deviceId);
  // A designated companion makes announcements of other devices count for nothing: the version
  // must stay the same as well as the id, or the screen would be told of a change that did not
  // happen.
  const auto version = mirror->stateVersion();
  announce("soundState_a");
  // Nothing signals that a message was ignored, so the loop simply gets thirty turns to deliver
  // it.
  for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(mirror->companionDeviceId(), deviceId);
  EXPECT_EQ(mirror->stateVersion(), version);
  EXPECT_TRUE(notices.empty());

  // Without a designation the next device to announce itself becomes the companion, and the
  // operator is told once.
  mirror->designateCompanion(std::nullopt);
  announce("soundState_b");
  ASSERT_TRUE(waitFor([&] { return mirror->companionDeviceId() == otherId; }));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "Saída de som agora é Other.");
  finish(other->disconnect());
}

TEST_F(Mirror, RunsStopsAndLostConnectionsKeepThePlayRecordsHonest) {
  const SimpleCue cue = mirroredCue("c3", tone);
  ASSERT_TRUE(finish(mirror->syncCue(cue, 1.0), 30000));
  EXPECT_FALSE(mirror->sendControl("pause", std::string("c3")));  // not playing there
  ASSERT_TRUE(finish(mirror->playCue(cue, 1.0)));
  // Playing the cue again starts run 2, which makes run 1 stale for the reports sent below.
  ASSERT_TRUE(finish(mirror->playCue(cue, 1.0)));
  ASSERT_TRUE(waitFor([&] {
    render(kBuffer);
    return mirror->lastPlaybackReport("c3").has_value();
  }));
  // A report of the first run, after the second started, changes nothing.
  const auto before = remoteEvents.size();
  client->send(makeRemoteMessage("soundPlayback",
                                 Json{{"cueId", "c3"}, {"run", 1}, {"positionMs", 0}, {"durationMs", 1}, {"playing", false},
                                      {"active", false}, {"clipped", false}, {"event", "completed"}},
                                 std::nullopt, "stale_report"));
  // A malformed report of the current run is dropped whole.
  client->send(makeRemoteMessage("soundPlayback",
                                 Json{{"cueId", "c3"}, {"run", 2}, {"positionMs", 86'400'001}, {"durationMs", 1},
                                      {"playing", false}, {"active", false}, {"clipped", false}, {"event", "completed"}},
                                 std::nullopt, "bad_report"));
  // The reports go out through the device's own client, so they take the real path. The second one
  // names the current run and differs from a valid report only in its position, one millisecond
  // beyond 24 hours.
  for (int i = 0; i < 20; ++i) render(kBuffer);
  EXPECT_TRUE(mirror->isCuePlaying("c3"));
  EXPECT_EQ(std::count_if(remoteEvents.begin() + static_cast<long>(before), remoteEvents.end(),
                          [](const EngineEvent& e) { return e.type == EngineEventType::completed; }),
            0);
  // Accepted because the cue still counts as playing there; the same kind of call was refused
  // before the first play.
  EXPECT_TRUE(mirror->sendControl("gain", std::string("c3"), 0.5, 0.0));

  // The device goes: nothing counts as ready or playing there any more.
  finish(device->stopMirroring());
  ASSERT_TRUE(waitFor([&] { return host->connectedDeviceIds().empty(); }));
  // The closed connection and the loss of the companion are separate steps on the host, so each is
  // waited for before the records are checked.
  EXPECT_TRUE(waitFor([&] { return !mirror->isCompanionAlive(); }, 5000));
  EXPECT_EQ(mirror->statusOf(cue, 1.0), SoundMirrorStatus::disconnected);
  EXPECT_FALSE(mirror->isCuePlaying("c3"));
  EXPECT_FALSE(finish(mirror->playCue(cue, 1.0)));
  mirror->stop();
  EXPECT_FALSE(mirror->lastPlaybackReport("c3"));
}

TEST_F(Mirror, RestoreRebuildsTheRoleFromTheStoredPairingUnlessItWasTurnedOff) {
  auto secrets = std::make_shared<MemorySecretStore>();
  auto identity = std::make_shared<RemoteIdentityStore>(secrets, prefs);
  device->setRestoreSources(identity, sockets);
  // Nothing has been stored in `identity` yet, so this can succeed only through the client that is
  // already attached.
  EXPECT_TRUE(finish(device->restore()));  // the attached client is kept

  // A pairing that was stored, and a role that stays on across a restart of the device.
  finish(device->stopMirroring());
  std::string token = finish(host->openPairing());
  auto paired = std::make_shared<RemoteClient>(loop, sockets);
  paired->persistPairing = [identity](std::string id, std::string secret, std::string name) {
    return identity->savePairing(std::move(id), std::move(secret), std::move(name));
  };
  finish(paired->connect(RemoteAuth::pair("Caixa nova", token), "127.0.0.1", host->port()));
  ASSERT_TRUE(waitFor([&] { return paired->state() == RemoteConnectionState::connected; }));
  // The pairing callback stores only id, secret and name. The address is saved separately, and a
  // restore needs both to connect without a new token.
  finish(identity->saveHost("127.0.0.1", host->port()));
  finish(paired->disconnect());

  // A new client over the same preferences and folder plays the part of a restarted device. The
  // paired client was disconnected first, so the connection seen below must be the restored one.
  SoundMirrorClient restarted(loop, *storage, prefs, dir / "Documents" / "sound_mirror");
  restarted.setRestoreSources(identity, sockets);
  EXPECT_TRUE(finish(restarted.restore()));
  EXPECT_TRUE(waitFor([&] { return restarted.isConnected(); }));
  EXPECT_TRUE(waitFor([&] { return mirror->companionName() == "Caixa nova"; }));

  finish(restarted.deactivate());
  EXPECT_EQ(prefs->getBool(kSoundOutputActiveKey), false);
  SoundMirrorClient again(loop, *storage, prefs, dir / "Documents" / "sound_mirror");
  again.setRestoreSources(identity, sockets);
  // The pairing and the address are still stored; the switched-off role alone keeps the client
  // from connecting.
  EXPECT_FALSE(finish(again.restore()));
  EXPECT_FALSE(again.isActive());
}

// The revision decides whether a cue is sent again. It has to change with what the device would
// hear, here the volume and the file, and stay the same for what only concerns the show computer,
// here the lock and the delay.
TEST(MirrorRevision, FollowsTheMirroredFieldsAndTheFile) {
  const fs::path file = fs::temp_directory_path() / "mirror_revision_test.wav";
  writeFile(file, "abc");
  const SimpleCue cue = mirroredCue("r", file.string());
  const std::string rev = soundMirrorRevision(cue, 1.0);
  EXPECT_EQ(rev.size(), 24u);
  EXPECT_EQ(rev, soundMirrorRevision(cue, 1.0));
  EXPECT_NE(rev, soundMirrorRevision(cue, 0.5));
  SimpleCue::Changes lockOnly;
  lockOnly.isLocked = true;
  lockOnly.delayMs = 500;
  EXPECT_EQ(rev, soundMirrorRevision(cue.copyWith(lockOnly), 1.0));
  // Only the modification time moves and the bytes stay "abc", so the time alone is enough for a
  // new revision.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  EXPECT_NE(rev, soundMirrorRevision(cue, 1.0));
  const Json mirrored = mirrorCueJson(cue, 0.7);
  // A path of the show computer means nothing on the device, so it is blanked. The given volume
  // replaces the cue's own, and the module parameters are emptied although this cue has some.
  EXPECT_EQ(mirrored["path"], "");
  EXPECT_EQ(mirrored["volume"], 0.7);
  EXPECT_EQ(mirrored["module_params"], Json::object());
  fs::remove(file);
}

// Parsing is lenient by entry: "b" lacks `config` and "c" is a number, so both are dropped while
// "a" survives with its hash in lower case. Unreadable or absent text gives an empty map and no
// error.
TEST(MirrorReceipts, KeepOnlyWholeEntries) {
  const auto receipts = parseReceipts(std::string(
      R"({"a":{"rev":"1","hash":"ABC","config":"c"},"b":{"rev":"1","hash":"h"},"c":3})"));
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts.at("a").hash, "abc");
  EXPECT_TRUE(parseReceipts(std::string("not json")).empty());
  EXPECT_TRUE(parseReceipts(std::nullopt).empty());
}

}  // namespace
}  // namespace corvane
