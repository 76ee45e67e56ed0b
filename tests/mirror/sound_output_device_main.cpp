// A sound-output device in a process of its own, for the two-process test: pairs with the
// show computer given on the command line, takes the sound-output role and plays what it
// receives on the real engine over the offline audio device. Prints "READY" once the role is
// on and "SOUNDING" once a sample sounds. Ends by itself after 60 s.
#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/audio/simple_audio_players_engine.h"
#include "app/mirror/sound_mirror_client.h"
#include "app/mirror/sound_mirror_reporting.h"
#include "app/mirror/sound_output_engine.h"
#include "app/storage/corvane_storage_service.h"
#include "base/async.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/mixer_audio_plugin.h"
#include "platform/net/qt_web_socket.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/qt/qt_loop.h"

using namespace corvane;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <port> <pairing token> <folder>\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::stoi(argv[1]));
  const std::string token = argv[2];
  const std::filesystem::path dir = argv[3];
  std::filesystem::create_directories(dir);

  QtLoop loop;
  auto sockets = std::make_shared<QtWebSocketFactory>();
  const std::string docs = (dir / "Documents").string();
  CorvaneStorageService storage(loop, [docs] { return docs; });
  auto prefs = std::make_shared<MemoryPreferenceStore>();
  SoundMirrorClient device(loop, storage, prefs, dir / "Documents" / "sound_mirror");
  auto plugin = makeMixerAudioPlugin((dir / "assets").string(), loop);
  auto output = plugin->openOfflineOutput(48000, 256);
  SimpleAudioPlayersEngine engine(loop, plugin);
  SoundOutputEngine speaker(device, engine, storage);
  SoundMirrorReporting reporting(loop, &engine.events(), speaker.reportingHooks());
  auto client = std::make_shared<RemoteClient>(loop, sockets);

  spawn([](Loop& l, SimpleAudioPlayersEngine& e, std::shared_ptr<RemoteClient> c, SoundMirrorClient& d,
           std::string t, std::uint16_t p) -> Task<void> {
    Task<void> starting = e.init();
    co_await std::move(starting);
    Task<void> connecting = c->connect(RemoteAuth::pair("Helper speaker", t), "127.0.0.1", p);
    co_await std::move(connecting);
    for (int i = 0; i < 500 && c->state() != RemoteConnectionState::connected; ++i) {
      auto pause = sleepFor(l, 10);
      co_await pause;
    }
    Task<void> activating = d.activate(c, "Helper speaker");
    co_await std::move(activating);
    std::printf("READY\n");
    std::fflush(stdout);
  }(loop, engine, client, device, token, port));

  bool sounded = false;
  std::vector<float> buffer(256 * 2);
  Timer rendering = loop.every(5, [&] {
    for (int i = 0; i < 4; ++i) {
      output->render(buffer.data(), 256);
      for (float s : buffer) {
        if (!sounded && std::abs(s) > 1e-4f) {
          sounded = true;
          std::printf("SOUNDING\n");
          std::fflush(stdout);
        }
      }
    }
  });
  Timer limit = loop.after(60'000, [&] { app.quit(); });
  const int rc = app.exec();
  rendering.cancel();
  limit.cancel();
  return rc;
}
