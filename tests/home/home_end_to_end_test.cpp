// GO and STOP from the home screen down to the sound: the product's dispatcher, guardian and
// audio engine over the real mixer, rendered on the offline device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>
#include <filesystem>

#include "app/audio/simple_audio_players_engine.h"
#include "app/execution/file_presence.h"
#include "base/background.h"
#include "app/home/idle_devices.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer_audio_plugin.h"
#include "platform/audio/mixer_runtime.h"
#include "tests/home/home_fixture.h"
#include "tests/platform/audio/audio_fixtures.h"
#include "tests/platform/audio/fake_output_device.h"
#include "tests/support/home_stage.h"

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

    HomeDependencies d = stage.dependencies(*engine);
    d.playlists = std::shared_ptr<IPlaylistRepository>(std::shared_ptr<void>(), &repository);
    d.savePlaylistIndex = [](PlaylistIndexSnapshot) -> Task<void> { co_return; };
    d.navigation = std::shared_ptr<IHomeShowNavigation>(std::shared_ptr<void>(), &navigation);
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
    spawn(state->applyLoadedPlaylist("pl1", cues));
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
    stage.audioPlayerBloc->close();
    engine.reset();
    plugin.reset();
    AudioDiagnostics::instance().resetForTesting();
  }

  // Runs the loop until the decoders and the worker pool (file tests) have nothing left.
  // A preload goes loop -> pool (the file test) -> loop -> decoders -> loop: each round lets
  // one more hop land, and a few rounds take any chain of them to its end however slow the
  // machine is.
  void settle() {
    for (int round = 0; round < 4; ++round) {
      loop.runUntilIdle();
      EXPECT_TRUE(plugin->runtime().workers().waitUntilQuiet(std::chrono::seconds(10)));
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!ThreadPool::shared().isIdle() && std::chrono::steady_clock::now() < limit) {
        loop.waitForExternal(std::chrono::milliseconds(5));
      }
      loop.runUntilIdle();
    }
  }

  // Renders without waiting on any worker: what a card gets while the pool is stuck.
  std::vector<float> renderNow(int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    for (int done = 0; done < frames;) {
      const int n = std::min(frames - done, kBuffer);
      output->render(out.data() + 2 * done, n);
      loop.advance(static_cast<Millis>(n) * 1000 / kRate);
      done += n;
    }
    return out;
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
  HomeStage stage{loop};
  FakePlaylistRepository repository{loop};
  FakeShowNavigation navigation;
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
  ASSERT_FALSE(state->timers().progressRuns().empty());

  // The interface goes away while c1 sounds.
  auto card = std::make_shared<FakeOutputDevice>("USB interface");
  plugin->runtime().useOutput(card, false);
  card->reportEnd("the output stream ended");
  loop.advance(MixerRuntime::kWatchInterval);
  settle();
  EXPECT_FALSE(engine->isPlaying("c1"));
  EXPECT_TRUE(state->timers().progressRuns().empty()) << "the screen shows no running cue";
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

// The engine's file test through the same seam as the guardian's.
Task<bool> presentOnPool(Loop& loop, std::string path) {
  Task<FilePresence> asking = checkFilePresenceInBackground(loop, std::move(path));
  const FilePresence presence = co_await std::move(asking);
  co_return presence == FilePresence::present;
}

// A file system that does not answer (a sleeping disk, a dead share): every presence test
// stalls on the worker that asks, until the test lets go.
class StalledFileSystem {
 public:
  StalledFileSystem() {
    current() = this;
    file_presence::testing::setProbe(&StalledFileSystem::probe);
  }
  ~StalledFileSystem() {
    release();
    // No worker may still be inside the probe when this goes.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (_inside.load() > 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    file_presence::testing::setProbe(nullptr);
    current() = nullptr;
  }
  void release() {
    std::lock_guard lock(_mutex);
    _released = true;
    _cv.notify_all();
  }
  bool waitUntilAsked() {
    std::unique_lock lock(_mutex);
    return _cv.wait_for(lock, std::chrono::seconds(10), [this] { return _asked > 0; });
  }
  // Whether any test has had its answer yet.
  bool answered() const { return _answered.load(); }

 private:
  static StalledFileSystem*& current() {
    static StalledFileSystem* instance = nullptr;
    return instance;
  }
  static FilePresence probe(const std::string& path) {
    StalledFileSystem* self = current();
    ++self->_inside;
    {
      std::unique_lock lock(self->_mutex);
      ++self->_asked;
      self->_cv.notify_all();
      self->_cv.wait_for(lock, std::chrono::seconds(10), [self] { return self->_released; });
    }
    self->_answered = true;
    std::error_code ec;
    const FilePresence answer =
        std::filesystem::is_regular_file(path, ec) ? FilePresence::present : FilePresence::absent;
    --self->_inside;
    return answer;
  }

  std::mutex _mutex;
  std::condition_variable _cv;
  bool _released = false;
  int _asked = 0;
  std::atomic<bool> _answered{false};
  std::atomic<int> _inside{0};
};

TEST_F(EndToEndTest, WhileTheFileSystemStallsGoStopAndPanicStillReachTheMixer) {
  engine->setFileProbe([this](std::string path) { return presentOnPool(loop, std::move(path)); });
  settle();
  start(engine->forceUnload("c3"));
  settle();
  ASSERT_FALSE(engine->isPreloaded("c3"));
  {
    StalledFileSystem disk;
    // The needle on the unloaded cell prepares it: its file test hangs on a worker.
    state->moveNeedleTo(3, false);
    loop.runUntilIdle();
    ASSERT_TRUE(disk.waitUntilAsked());
    state->moveNeedleTo(1, false);
    loop.runUntilIdle();

    // GO: the play is in the mixer's queue when the GO's turn ends, and the very next buffer
    // sounds.
    spawn(discarding(state->go()));
    EXPECT_TRUE(engine->isPlaying("c1"));
    loop.runUntilIdle();
    EXPECT_LT(firstSoundingFrame(renderNow(kBuffer)), static_cast<std::size_t>(kBuffer));
    const double full = rms(renderNow(kRate / 10), 0, kRate / 20);
    EXPECT_GT(full, 0.5 * kLevel);

    // A second GO while the first sounds.
    loop.advance(250);
    state->moveNeedleTo(2, false);
    loop.runUntilIdle();
    spawn(discarding(state->go()));
    EXPECT_TRUE(engine->isPlaying("c2"));
    loop.runUntilIdle();
    EXPECT_GT(rms(renderNow(kRate / 10), 0), 1.5 * kLevel);

    // STOP with its 1 s fade: well down after half a second.
    start(state->stopAllUsingGlobalFade());
    renderNow(kRate / 2);
    const double fading = rms(renderNow(kRate / 20), 0, kRate / 40);
    EXPECT_LT(fading, 1.4 * full);
    EXPECT_GT(fading, 0.1 * full);

    // Panic during the fade: silence within one buffer and the declick.
    start(state->stopAll(true, 0));
    const auto cut = renderNow(kRate / 10);
    EXPECT_EQ(nonSilentFrames(std::vector<float>(cut.begin() + 2 * (kBuffer + kDeclickFrames), cut.end())), 0u);

    // The cell whose file state is still unknown waits for the answer, without sounding.
    loop.advance(250);
    state->moveNeedleTo(3, false);
    loop.runUntilIdle();
    spawn(discarding(state->go()));
    loop.runUntilIdle();
    EXPECT_EQ(nonSilentFrames(renderNow(kRate / 10)), 0u);
    EXPECT_FALSE(disk.answered()) << "all of the above happened while the file system was stalled";

    // The answer comes: the cell starts as a GO on it would have.
    disk.release();
    settle();
    bool sounded = false;
    for (int i = 0; i < 40 && !sounded; ++i) sounded = rms(render(kBuffer), 0) > 0.5 * kLevel;
    EXPECT_TRUE(sounded);
  }
}

Task<void> closedAtOnce() { co_return; }

// A load's repair of its list and the pre-show check test files too: while the file system
// stalls, both wait for their answers and the loop goes on, a GO sounding at once; the answers
// then land as they would have.
TEST_F(EndToEndTest, WhileTheFileSystemStallsALoadAndThePreShowCheckWaitAndGoStillSounds) {
  engine->setFileProbe([this](std::string path) { return presentOnPool(loop, std::move(path)); });
  const std::string present = dir.file("c1.wav");
  // Marked in error, its file there: the repair clears the mark once the answer comes.
  repository.playlists["pl2"] = {cueOf("n1", CueType::audio, [&](SimpleCue::Fields& f) {
    f.path = present;
    f.hasError = true;
  })};
  std::optional<PreflightReport> shown;
  HomeScreenHooks hooks;
  hooks.preflightSheet = [&shown](PreflightReport report, auto) {
    shown = std::move(report);
    return closedAtOnce();
  };
  state->setScreenHooks(std::move(hooks));
  const std::vector<SimpleCue> checked = {
      cueOf("p1", CueType::audio, [&](SimpleCue::Fields& f) { f.path = present; }),
      cueOf("p2", CueType::audio, [&](SimpleCue::Fields& f) { f.path = dir.file("gone.wav"); })};
  auto switched = std::make_shared<std::optional<bool>>();
  {
    StalledFileSystem disk;
    spawn(keepInto(state->switchPlaylist("pl2", std::nullopt, false), switched));
    start(state->runPreflightForShow("Show", checked));
    loop.runUntilIdle();
    ASSERT_TRUE(disk.waitUntilAsked());

    spawn(discarding(state->go()));
    EXPECT_TRUE(engine->isPlaying("c1"));
    loop.runUntilIdle();
    EXPECT_LT(firstSoundingFrame(renderNow(kBuffer)), static_cast<std::size_t>(kBuffer));
    EXPECT_FALSE(switched->has_value());
    EXPECT_EQ(state->document().currentPlaylistId(), "pl1");
    EXPECT_FALSE(shown.has_value());
    EXPECT_FALSE(disk.answered()) << "all of the above happened while the file system was stalled";

    disk.release();
    settle();
  }
  ASSERT_TRUE(switched->has_value());
  EXPECT_TRUE(**switched);
  EXPECT_EQ(state->document().currentPlaylistId(), "pl2");
  ASSERT_EQ(state->cues().size(), 1u);
  EXPECT_FALSE(state->cues()[0].hasError());
  ASSERT_TRUE(shown.has_value());
  const auto& items = shown->items();
  const auto missing = std::find_if(items.begin(), items.end(),
                                    [](const PreflightItem& i) { return i.id == "playlist_missing_files"; });
  ASSERT_NE(missing, items.end());
  EXPECT_EQ(missing->cells, std::vector<int>{2});
}

}  // namespace
}  // namespace corvane
