#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/manager/show_manager_screen_state.h"
#include "base/state_holder.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvane {

// What a dragged act carries.
struct ActDragPayload {
  std::string playlistId;
  std::string showId;
  std::string actId;
  std::string title;
};

// A place a drag can end on: the act slots between rows, the act drop zone around a show's
// list, the rows of a playlist list. The innermost target under the pointer that accepts the
// payload gets the drop.
struct ManagerDropTarget {
  QPointer<QWidget> widget;
  int depth = 0;  // larger: more inner
  std::function<bool()> accepts;
  std::function<void(bool hovered)> hover;
  std::function<void(QPoint local)> drop;
};

// The show manager page: app bar with the trash button, the show cards, the Import and New
// show buttons, the busy overlay and the notices; the dialogs of the screen state. Drawn
// again from each snapshot the state publishes; keeps only what a view keeps (which cards
// are expanded, a running drag, open dialogs). Drags are followed by the page itself (no
// nested event loop): a press on a handle and a move start one, the release ends it.
class ShowManagerScreen final : public QWidget, public ShowManagerPrompts {
 public:
  // The page draws `state` and hands it its dialogs. `onClosed` runs once, with the result,
  // when the state closes (back arrow, an opened playlist, a created show, an import).
  ShowManagerScreen(std::shared_ptr<ShowManagerScreenState> state, std::function<void(ShowManagerResult)> onClosed,
                  QWidget* parent = nullptr);
  ~ShowManagerScreen() override;

  ShowManagerScreenState& screen() const { return *_state; }
  // Starts an action of the state from a click.
  void run(Task<void> action);

  // --- drags (act rows and playlist rows call these) ---
  void beginActDrag(ActDragPayload payload, QWidget* handle, QPoint globalPos);
  void beginPlaylistDrag(std::string showId, int index, std::string title, QWidget* handle, QPoint globalPos);
  void moveDrag(QPoint globalPos);
  void endDrag(QPoint globalPos, bool cancelled = false);
  bool dragging() const { return _drag.has_value(); }
  const std::optional<ActDragPayload>& draggedAct() const { return _dragAct; }
  struct PlaylistDrag {
    std::string showId;
    int index = -1;
  };
  const std::optional<PlaylistDrag>& draggedPlaylist() const { return _dragPlaylist; }
  void addDropTarget(ManagerDropTarget target) { _targets.push_back(std::move(target)); }
  bool isExpanded(const std::string& showId, bool activeByDefault) const;
  void setExpanded(const std::string& showId, bool expanded);

  // --- ShowManagerPrompts ---
  Task<std::optional<std::string>> askName(NameRequest request) override;
  Task<bool> confirm(std::string title, std::string text, std::string confirmText, ConfirmStyle style) override;
  Task<std::optional<int>> pickPosition(std::string title, int count) override;
  Task<std::optional<std::string>> pickChoice(std::string title, std::vector<ShowManagerChoice> choices) override;
  Task<std::optional<std::string>> pickImportFile() override;
  Task<std::vector<std::string>> pickAudioFiles() override;
  Task<std::optional<std::string>> pickSaveLocation(std::string suggestedName) override;
  Task<std::optional<int>> pickTrashEntry(std::vector<ShowManagerChoice> entries) override;
  Task<void> showReport(std::string title, std::vector<std::string> lines) override;
  Task<void> showInfo(std::string title, std::vector<InfoRow> rows) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void render(const ShowManagerView& view);
  void renderNotice(const ShowManagerView& view);
  void layoutOverlays();
  void goBack();
  ManagerDropTarget* targetAt(QPoint globalPos);
  void dimDragSource(QWidget* source);

  std::shared_ptr<ShowManagerScreenState> _state;
  std::function<void(ShowManagerResult)> _onClosed;
  bool _closedReported = false;
  Subscription _subscription;
  std::optional<ShowManagerView> _deferred;

  QWidget* _appBar = nullptr;
  QToolButton* _back = nullptr;
  QToolButton* _trash = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _listLayout = nullptr;
  QPushButton* _import = nullptr;
  QPushButton* _newShow = nullptr;
  QWidget* _bottom = nullptr;
  QWidget* _overlay = nullptr;
  QLabel* _busyText = nullptr;
  QProgressBar* _busyProgress = nullptr;
  QFrame* _notice = nullptr;
  QLabel* _noticeText = nullptr;
  QPushButton* _noticeOpenFolder = nullptr;
  QPushButton* _noticeCopyPath = nullptr;
  std::optional<std::string> _noticeFile;

  std::map<std::string, bool> _expanded;
  std::vector<ManagerDropTarget> _targets;
  std::optional<int> _drag;  // set while a drag runs
  std::optional<ActDragPayload> _dragAct;
  std::optional<PlaylistDrag> _dragPlaylist;
  QPointer<QWidget> _dragHandle;
  QWidget* _dragCard = nullptr;
  QPoint _dragOffset;
  ManagerDropTarget* _hovered = nullptr;
};

}  // namespace corvane
