#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace corvane {

class OstrandClient;

// The controller screen: the link's state, a search for controllers with the list of those
// found, connecting to the chosen one, disconnecting and forgetting it, and the controls the
// connected device reports. It renders from the client on every change and acts through
// the client. The client must outlive the screen.
class OstrandScreen final : public QWidget {
 public:
  OstrandScreen(OstrandClient& client, std::function<void()> onClose, QWidget* parent = nullptr);
  ~OstrandScreen() override;

  void render();

 private:
  void connectChosen();

  OstrandClient& _client;
  std::function<void()> _onClose;
  int _listener = 0;
  QLabel* _status = nullptr;
  QPushButton* _scan = nullptr;
  QPushButton* _connect = nullptr;
  QPushButton* _disconnect = nullptr;
  QPushButton* _forget = nullptr;
  QListWidget* _devices = nullptr;
  QListWidget* _controls = nullptr;
  QLabel* _controlsTitle = nullptr;
};

// The page the home screen pushes to manage the controller: `onClose` runs when the
// operator leaves it (the caller pops the page).
QWidget* buildOstrandScreen(OstrandClient& client, std::function<void()> onClose);

}  // namespace corvane
