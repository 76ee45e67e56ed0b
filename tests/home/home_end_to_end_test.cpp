// GO and STOP from the home screen down to the sound: the product's dispatcher, guardian and
// audio engine over the real mixer, rendered on the offline device.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "app/audio/simple_audio_players_engine.h"
#include "app/home/idle_devices.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "tests/home/home_fixture.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/fake_output_device.h"

namespace corvane {
namespace {

using namespace audiotest;

constexpr int kRate = 48000;
constexpr int kBuffer = 256;
constexpr int kDeclickFrames = 192;   // the mixer's 4 ms
constexpr int kGainRampFrames = 240;  // and its 5 ms gain ramp
constexpr float kLevel = 0.25f;

class EndToEndTest : public ::testing::Test {
 public:
  void SetUp() override {
    AudioDiagnostics::instance().resetForTesting();
    plugin = makeMixerAudioPlugin(dir.path() + "/assets", loop);
    output = plugin->openOfflineOutput(kRate, kBuffer);
    engine = std::make_unique<SimpleAudioPlayersEngine>(loop, plugin);
    EventLogger::Options options;
    options.loop = &loop;
    options.documentsFolder = [] { return std::string(); };
    eventLog = std::make_unique<EventLogger>(options);
    audioPlayerBloc = std::make_shared<AudioPlayerBloc>(
        std::make_shared<AudioRepositoryImpl>(std::shared_ptr<IAudioEngine>(std::shared_ptr<void>(), engine.get())),
        loop);

    HomeDependencies d;
    d.loop = &loop;
    d.audio = engine.get();
    d.guardian = &guardian;
    d.playlistBloc = playlistBloc;
    d.audioPlayerBloc = audioPlayerBloc;
    d.playlists = std::shared_ptr<IPlaylistRepository>(std::shared_ptr<void>(), &repository);
    d.navigation = std::shared_ptr<IHomeShowNavigation>(std::shared_ptr<void>(), &navigation);
    d.ostrand = &ostrand;
    d.soundMirror = &mirror;
    d.lamp = &lamp;
    d.eventLog = eventLog.get();
    d.texts = [] { return AppLocalizations::forLanguage(Language::en); };
    state = std::make_unique<CorvaneHomePageState>(std::move(d));

    std::vector<SimpleCue> cues;
    for (const char* id : {"c1", "c2", "c3"}) {
      const std::string path = dir.file(std::string(id) + ".wav");
      ASSERT_TRUE(writeWav(path, constant(kRate, 2, 20.0, kLevel)));
      cues.push_back(cueOf(id, CueType::audio, [&](SimpleCue::Fields& f) { f.path = path; }));
    }
    HomeSettings s;
    s.masterVolume = 1.0;
    s.minGoInterval = 0;
    s.globalStopFadeSeconds = 1.0;
    state->applySettings(s);
    state->applyMaster();
    state->markDataLoaded();
    state->applyLoadedPlaylist("pl1", cues);
    settle();
    for (int i = 0; i < 50 && !(engine->isPreloaded("c1") && engine->isPreloaded("c2")); ++i) render(kBuffer);
    ASSERT_TRUE(engine->isPreloaded("c1"));
    render(kBuffer);
  }

  void TearDown() override {
    start(state->stopAll(true, 0));
    render(4096);
    state.reset();
    for (int i = 0; i < 40; ++i) render(kRate / 10);
    audioPlayerBloc->close();
    engine.reset();
    plugin.reset();
    AudioDiagnostics::instance().resetForTesting();
  }

  void settle() {
    loop.runUntilIdle();
    EXPECT_TRUE(plugin->runtime().workers().waitUntilQuiet(std::chrono::seconds(10)));
    loop.runUntilIdle();
  }

  // Renders like a card, moving the loop's clock along with the frames.
  std::vector<float> render(int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    for (int done = 0; done < frames;) {
      const int n = std::min(frames - done, kRate / 20);
      output->render(out.data() + 2 * done, n);
      loop.advance(static_cast<Millis>(n) * 1000 / kRate);
      done += n;
      settle();
    }
    return out;
  }

  template <typename T>
  void start(Task<T> task) {
    spawn(discarding(std::move(task)));
    loop.runUntilIdle();
  }

  static std::size_t firstSoundingFrame(const std::vector<float>& stereo) {
    for (std::size_t i = 0; i < stereo.size() / 2; ++i) {
      if (std::abs(stereo[2 * i]) > 1e-4f || std::abs(stereo[2 * i + 1]) > 1e-4f) return i;
    }
    return SIZE_MAX;
  }

  ManualLoop loop;
  TempFolder dir;
  std::shared_ptr<MixerAudioPlugin> plugin;
  std::shared_ptr<OfflineAudioDevice> output;
  std::unique_ptr<SimpleAudioPlayersEngine> engine;
  ShowGuardianService guardian{loop};
  std::unique_ptr<EventLogger> eventLog;
  std::shared_ptr<PlaylistBloc> playlistBloc = std::make_shared<PlaylistBloc>();
  std::shared_ptr<AudioPlayerBloc> audioPlayerBloc;
  FakePlaylistRepository repository{loop};
  FakeShowNavigation navigation;
  IdleOstrandClient ostrand;
  IdleSoundMirror mirror;
  IdleLampService lamp;
  std::unique_ptr<CorvaneHomePageState> state;
};

TEST_F(EndToEndTest, GoSoundsInTheNextBufferAStopFadesAlongTheCosineAndPanicCutsAtOnce) {
  // GO: the first sound of a preloaded cue is in the very next buffer the card asks for.
  start(state->go());
  const auto first = render(kBuffer);
  EXPECT_LT(firstSoundingFrame(first), static_cast<std::size_t>(kBuffer));
  const auto steady = render(kRate / 10);
  const double full = rms(steady, 0, kRate / 20);
  EXPECT_GT(full, 0.5 * kLevel);

  // The master is applied once: half the master is half the level, not a quarter.
  state->setMasterVolume(0.5);
  render(kRate / 10);
  const double half = rms(render(kRate / 10), 0, kRate / 20);
  EXPECT_NEAR(half / full, 0.5, 0.03);
  state->setMasterVolume(1.0);
  render(kRate / 10);

  // STOP with the 1 s fade: the level follows the cosine steps of 50 ms down to silence.
  const auto reference = rms(render(kRate / 20), 0, kRate / 40);
  start(state->stopAllUsingGlobalFade());
  const int steps = 20;
  const int window = kRate / 20;
  // Each 50 ms window is heard at the step taken at its start (step 0 is the full level).
  for (int k = 0; k < steps; ++k) {
    const auto w = render(window);
    const double expected = (1.0 + std::cos(std::numbers::pi * k / steps)) / 2.0;
    EXPECT_NEAR(rms(w, 0, window / 2) / reference, expected, 0.01) << "step " << k;
  }
  const auto tail = render(kRate / 5);
  EXPECT_EQ(nonSilentFrames(std::vector<float>(tail.begin() + 2 * (kGainRampFrames + kDeclickFrames), tail.end())), 0u);
  EXPECT_LT(maxStep(tail, 0), 0.02);

  // Panic: silence within one buffer plus the declick.
  loop.advance(250);
  state->moveNeedleTo(2, false);
  settle();
  start(state->go());
  render(kRate / 10);
  ASSERT_GT(rms(render(kBuffer), 0), 0.5 * kLevel);
  start(state->stopAll(true, 0));
  const auto cut = render(kRate / 10);
  EXPECT_EQ(nonSilentFrames(std::vector<float>(cut.begin() + 2 * (kBuffer + kDeclickFrames), cut.end())), 0u);
  EXPECT_LT(maxStep(cut, 0), 0.02);
}

TEST_F(EndToEndTest, ALostOutputEndsTheRunningCueStaysOnScreenUntilItIsBackAndTheNextGoSoundsAtOnce) {
  start(state->go());
  render(kBuffer);
  ASSERT_TRUE(engine->isPlaying("c1"));
  ASSERT_FALSE(state->fields().progressRuns.empty());

  // The interface goes away while c1 sounds.
  auto card = std::make_shared<FakeOutputDevice>("USB interface");
  plugin->runtime().useOutput(card, false);
  card->reportEnd("the output stream ended");
  loop.advance(MixerRuntime::kWatchInterval);
  settle();
  EXPECT_FALSE(engine->isPlaying("c1"));
  EXPECT_TRUE(state->fields().progressRuns.empty()) << "the screen shows no running cue";
  const std::string lost = "Sound output lost: USB interface. No sound is heard until it is back; reconnecting…";
  EXPECT_EQ(state->notices().bannerMessage(), lost);
  EXPECT_EQ(state->notices().bannerType(), NotificationType::urgent);
  // A passing notice hides again; the output's comes back in its place.
  state->showTopSnackbar("Playlist salva");
  EXPECT_EQ(state->notices().bannerType(), NotificationType::success);
  loop.advance(4'100);
  settle();
  EXPECT_EQ(state->notices().bannerMessage(), lost);
  EXPECT_EQ(state->notices().bannerType(), NotificationType::urgent);

  // The cue at the needle lost its player meanwhile; the output's return arms it again.
  ASSERT_EQ(state->transport().needle(), 2);
  start(engine->forceUnload("c2"));
  ASSERT_FALSE(engine->isPreloaded("c2"));
  plugin->runtime().useOutput(std::make_shared<FakeOutputDevice>("USB interface"), false);
  settle();
  EXPECT_EQ(state->notices().bannerMessage(), "Sound output back: USB interface");
  EXPECT_EQ(state->notices().bannerType(), NotificationType::success);
  for (int i = 0; i < 50 && !engine->isPreloaded("c2"); ++i) {
    loop.advance(10);
    settle();
  }
  EXPECT_TRUE(engine->isPreloaded("c2"));

  output = plugin->openOfflineOutput(kRate, kBuffer);
  start(state->go());
  EXPECT_LT(firstSoundingFrame(render(kBuffer)), static_cast<std::size_t>(kBuffer)) << "GO sounds in the next buffer";
}

}  // namespace
}  // namespace corvane
