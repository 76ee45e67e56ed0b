#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "app/remote/host_pairing_model.h"
#include "app/texts/app_localizations.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class PageNavigator;
class SnackBar;

// The show computer's "Mirroring devices" screen: keeps the remote server running, shows the
// pairing code of a 120 s window with its countdown, and lists the paired devices to remove
// them. The view holds nothing but widgets; everything else is the HostPairingModel's.
class HostPairingScreen final : public QWidget {
 public:
  HostPairingScreen(Loop& loop, RemoteHostController& host, Language language, QWidget* parent = nullptr);
  ~HostPairingScreen() override;

  HostPairingModel& model() { return *_model; }
  // The pairing code's picture while one is shown (null otherwise), for tests.
  QImage qrImage() const { return _qrImage; }

  // The QR code's side, in logical pixels, and its white margin.
  static constexpr int kQrWidth = 220;
  static constexpr int kQrMargin = 12;

 private:
  void render(const HostPairingState& state);
  void renderDevices(const HostPairingState& state);
  void showNotice(HostPairingNotice notice, const std::string& name);
  void confirmRevoke(const std::string& deviceId);
  void confirmRevokeAll();

  std::unique_ptr<AppLocalizations> _texts;
  std::unique_ptr<HostPairingModel> _model;
  Subscription _subscription;
  QProgressBar* _spinner = nullptr;
  QLabel* _error = nullptr;
  QWidget* _body = nullptr;
  QLabel* _qr = nullptr;
  QLabel* _qrHint = nullptr;
  QLabel* _countdown = nullptr;
  QVBoxLayout* _devices = nullptr;
  QLabel* _noDevices = nullptr;
  QPushButton* _add = nullptr;
  QPushButton* _removeAll = nullptr;
  SnackBar* _snack = nullptr;
  QImage _qrImage;
  std::string _shownQr;
  std::vector<HostPairingDevice> _shownDevices;
  bool _devicesShown = false;
};

// Pushes the show computer's pairing screen on the navigator and returns it. The screen
// leaves by the navigator's back or its own close button; its power button stops hosting.
// The loop and the host controller outlive the screen.
HostPairingScreen* openHostPairingScreen(PageNavigator& navigator, Loop& loop, RemoteHostController& host,
                                         Language language);

}  // namespace corvane
