#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/remote/remote_pairing_model.h"
#include "app/texts/app_localizations.h"
#include "platform/api/camera.h"
#include "platform/api/preference_store.h"
#include "platform/api/secret_store.h"
#include "platform/api/web_socket.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace corvane {

class CameraQrScanner;
class PageNavigator;

// What the second device's pairing screen needs; loop, sockets and both stores are required
// and outlive the screen (and the remote control screen it leads to).
struct RemotePairingOptions {
  Loop* loop = nullptr;
  std::shared_ptr<WebSocketFactory> sockets;
  std::shared_ptr<SecretStore> secrets;
  std::shared_ptr<PreferenceStore> preferences;
  Language language = Language::en;
  // False: the device becomes a remote control (this screen is replaced by the remote
  // control screen). True: it becomes a sound output; the client goes to
  // `activateSoundOutput` and the screen closes with the result true once that ends.
  bool soundOutputMode = false;
  std::function<Task<void>(std::shared_ptr<RemoteClient> client, std::string deviceName)> activateSoundOutput;
  // Called once when the screen goes: true after a sound-output hand-over, false otherwise.
  std::function<void(bool)> onResult;
  RemoteClientOptions clientOptions;
  // The camera that reads the code; without one (or when it fails) the code is pasted or
  // read from a picture.
  std::shared_ptr<CameraPlugin> camera;
};

// The second device's "Mirror and control" screen: reconnects with the stored pairing or
// takes a pairing code (pasted, or read from a picture of it), names the device and runs the
// connection. The view holds nothing but widgets; everything else is the RemotePairingModel's.
class RemotePairingScreen final : public QWidget {
 public:
  explicit RemotePairingScreen(RemotePairingOptions options, QWidget* parent = nullptr);
  ~RemotePairingScreen() override;

  RemotePairingModel& model() { return *_model; }
  // The codes found in a picture go to the model as one capture.
  void scanImage(const QImage& image);

 private:
  void render(const RemotePairingState& state);
  void handOver(std::shared_ptr<RemoteClient> client, std::string deviceName);
  void openImageDialog();
  void finish(bool result);

  RemotePairingOptions _options;
  std::unique_ptr<AppLocalizations> _texts;
  std::unique_ptr<RemotePairingModel> _model;
  Subscription _subscription;
  QStackedWidget* _views = nullptr;
  QWidget* _loading = nullptr;
  QWidget* _connecting = nullptr;
  QLabel* _connectingText = nullptr;
  QWidget* _form = nullptr;
  QWidget* _scanner = nullptr;
  QWidget* _stored = nullptr;
  QLabel* _storedName = nullptr;
  QLabel* _storedSubtitle = nullptr;
  QPushButton* _connect = nullptr;
  QLabel* _instruction = nullptr;
  QLabel* _error = nullptr;
  QLineEdit* _name = nullptr;
  QLineEdit* _paste = nullptr;
  QLabel* _scanIcon = nullptr;
  CameraQrScanner* _camera = nullptr;  // made on the first scan, kept for the screen's life
  bool _finished = false;
  bool _handedOver = false;
};

// Pushes the second device's pairing screen on the navigator and returns it.
RemotePairingScreen* openRemotePairingScreen(PageNavigator& navigator, RemotePairingOptions options);

}  // namespace corvane
