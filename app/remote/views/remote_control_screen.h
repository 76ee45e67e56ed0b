#pragma once

#include <QAbstractListModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/remote/remote_screen_model.h"
#include "app/texts/app_localizations.h"

class QLabel;
class QListView;
class QPushButton;

namespace corvane {

class PageNavigator;

struct RemoteControlOptions {
  Loop* loop = nullptr;
  Language language = Language::en;
  // The connected client; the screen owns it from now on and stops it when it goes.
  std::shared_ptr<RemoteClient> client;
  // Deletes this device's stored credential (the identity store's clearCredential).
  std::function<Task<void>()> clearCredential;
  // A new pairing screen in remote-control mode, for "Scan another code".
  std::function<QWidget*()> pairingScreenBuilder;
};

// The rows of the cue list: a needle move changes two rows, not the list.
class RemoteCueListModel final : public QAbstractListModel {
 public:
  struct Row {
    QString position;
    QString label;
    bool current = false;
    bool operator==(const Row&) const = default;
  };
  enum Roles { PositionRole = Qt::UserRole + 1, CurrentRole };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  void setRows(std::vector<Row> rows);

 private:
  std::vector<Row> _rows;
};

// The second device's remote control: the show's cues as the show computer last sent them,
// the current cue, who holds control, and GO, STOP, previous and cue choice once this device
// holds it. The view holds nothing but widgets; everything else is the RemoteControlModel's.
class RemoteControlScreen final : public QWidget {
 public:
  explicit RemoteControlScreen(RemoteControlOptions options, QWidget* parent = nullptr);
  ~RemoteControlScreen() override;

  RemoteControlModel& model() { return *_model; }

 private:
  void render(const RemoteControlState& state);
  void pairAgain();

  RemoteControlOptions _options;
  std::unique_ptr<AppLocalizations> _texts;
  std::unique_ptr<RemoteControlModel> _model;
  Subscription _subscription;
  QLabel* _dot = nullptr;
  QLabel* _status = nullptr;
  QLabel* _banner = nullptr;
  QPushButton* _scanAnother = nullptr;
  QWidget* _strip = nullptr;
  QLabel* _stripIcon = nullptr;
  QLabel* _stripText = nullptr;
  QLabel* _position = nullptr;
  QLabel* _current = nullptr;
  QLabel* _next = nullptr;
  QLabel* _playing = nullptr;
  QListView* _list = nullptr;
  RemoteCueListModel* _rows = nullptr;
  QLabel* _empty = nullptr;
  QLabel* _feedback = nullptr;
  QPushButton* _previous = nullptr;
  QPushButton* _refresh = nullptr;
  QPushButton* _release = nullptr;
  QPushButton* _takeOver = nullptr;
  QPushButton* _claim = nullptr;
  QPushButton* _go = nullptr;
  QPushButton* _stop = nullptr;
  bool _inBackground = false;
};

// Pushes the remote control screen on the navigator and returns it.
RemoteControlScreen* openRemoteControlScreen(PageNavigator& navigator, RemoteControlOptions options);

}  // namespace corvane
