/*
 * Builds the show manager page once, then redraws its list of cards from each snapshot of the
 * shared state object. Clicks start tasks on that state, and the page follows the views it
 * publishes through the subscription. A drag runs as begin, move, end: begin shows a floating
 * card, move highlights the drop target under the pointer, end runs that target's drop. Drawing
 * the list throws away its rows and drop targets, so snapshots arriving during a drag wait until
 * endDrag. The bottom bar, busy overlay and notice lie outside the layout and are placed by hand.
 */
#include "app/manager/views/show_manager_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "app/manager/views/show_card_widget.h"
#include "app/manager/views/show_manager_style.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/assets.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"
#include "app/shell/views/page_wheel.h"
#include "base/async.h"
#include "platform/api/url_launcher.h"

namespace corvane {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The state must not be null, as its texts are read while the widgets are built. Prompts,
// subscription and first render come last because render() uses nearly all the widgets made above.
ShowManagerScreen::ShowManagerScreen(std::shared_ptr<ShowManagerScreenState> state,
                                 std::function<void(ShowManagerResult)> onClosed, QWidget* parent)
    : QWidget(parent), _state(std::move(state)), _onClosed(std::move(onClosed)) {
  setObjectName("showManagerPage");
  setAttribute(Qt::WA_StyledBackground, true);
  const ThemeColors& colors = AppTheme::current().colors;
  applyTheme(this, colors);
  setStyleSheet(manager_style::styleSheet(colors));
  const QColor text = QColor::fromRgba(colors.textPrimary);
  const auto& t = _state->texts();

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  _appBar = new QWidget(this);
  _appBar->setObjectName("managerAppBar");
  _appBar->setAttribute(Qt::WA_StyledBackground, true);
  _appBar->setFixedHeight(56);
  auto* bar = new QHBoxLayout(_appBar);
  bar->setContentsMargins(8, 0, 8, 0);
  _back = new QToolButton(_appBar);
  _back->setObjectName("managerBackButton");
  _back->setIcon(materialIcon("arrow_back", 24, text));
  _back->setIconSize(QSize(24, 24));
  _back->setAccessibleName("Back");
  connect(_back, &QToolButton::clicked, this, [this] { goBack(); });
  bar->addWidget(_back);
  auto* logo = new QLabel(_appBar);
  logo->setObjectName("managerLogo");
  const QPixmap symbol(assetPath("assets/images/logo_corvane/corvane_symbol_transparent.png"));
  if (!symbol.isNull()) logo->setPixmap(symbol.scaledToHeight(32, Qt::SmoothTransformation));
  bar->addWidget(logo);
  auto* title = new QLabel(q(t.manageShows()), _appBar);
  title->setObjectName("managerTitle");
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  bar->addWidget(title, 1);
  _trash = new QToolButton(_appBar);
  _trash->setObjectName("managerTrashButton");
  _trash->setIcon(materialIcon("restore_from_trash", 24, text));
  _trash->setIconSize(QSize(24, 24));
  _trash->setToolTip(q(t.trash()));
  _trash->setAccessibleName(q(t.trash()));
  connect(_trash, &QToolButton::clicked, this, [this] { run(_state->showTrash()); });
  bar->addWidget(_trash);
  root->addWidget(_appBar);

  _scroll = new QScrollArea(this);
  scrollPageOverUnfocusedControls(_scroll);
  _scroll->setObjectName("managerScroll");
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _list = new QWidget(_scroll);
  _list->setObjectName("managerShowList");
  _listLayout = new QVBoxLayout(_list);
  _listLayout->setContentsMargins(16, 12, 16, 88);  // room below the last card for the buttons
  _listLayout->setSpacing(10);
  _scroll->setWidget(_list);
  root->addWidget(_scroll, 1);

  _bottom = new QWidget(this);
  _bottom->setObjectName("managerBottomBar");
  auto* bottom = new QHBoxLayout(_bottom);
  bottom->setContentsMargins(16, 8, 16, 12);
  bottom->setSpacing(12);
  _import = new QPushButton(materialIcon("file_upload", 20, text), q(t.importPlaylistZip()), _bottom);
  _import->setObjectName("managerImportButton");
  _import->setMinimumHeight(42);
  connect(_import, &QPushButton::clicked, this, [this] { run(_state->importFromFile()); });
  // The icon is black to match the black label that the style sheet gives this button on its
  // accent background.
  _newShow = new QPushButton(materialIcon("queue_music", 20, Qt::black), q(t.newShow()), _bottom);
  _newShow->setObjectName("managerNewShowButton");
  _newShow->setMinimumHeight(42);
  connect(_newShow, &QPushButton::clicked, this, [this] { run(_state->createNewShow()); });
  bottom->addWidget(_import, 1);
  bottom->addWidget(_newShow, 1);

  _overlay = new QWidget(this);
  _overlay->setObjectName("managerBusyOverlay");
  _overlay->setAttribute(Qt::WA_StyledBackground, true);
  auto* overlayLayout = new QVBoxLayout(_overlay);
  auto* busyCard = new QFrame(_overlay);
  busyCard->setObjectName("managerBusyCard");
  busyCard->setMinimumWidth(320);
  busyCard->setMaximumWidth(480);
  auto* cardLayout = new QVBoxLayout(busyCard);
  cardLayout->setContentsMargins(24, 20, 24, 20);
  auto* spinner = new QProgressBar(busyCard);
  spinner->setObjectName("managerBusySpinner");
  // A range of 0 to 0 makes Qt show an endless busy animation instead of a percentage.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setMaximumHeight(4);
  cardLayout->addWidget(spinner);
  _busyText = new QLabel(busyCard);
  _busyText->setObjectName("managerBusyText");
  _busyText->setTextFormat(Qt::PlainText);
  _busyText->setWordWrap(true);
  _busyText->setAlignment(Qt::AlignCenter);
  cardLayout->addWidget(_busyText);
  _busyProgress = new QProgressBar(busyCard);
  _busyProgress->setObjectName("managerBusyProgress");
  _busyProgress->setRange(0, 1000);
  _busyProgress->setTextVisible(false);
  cardLayout->addWidget(_busyProgress);
  overlayLayout->addWidget(busyCard, 0, Qt::AlignCenter);
  _overlay->hide();

  _notice = new QFrame(this);
  _notice->setObjectName("managerNotice");
  auto* noticeLayout = new QHBoxLayout(_notice);
  noticeLayout->setContentsMargins(14, 8, 8, 8);
  _noticeText = new QLabel(_notice);
  _noticeText->setObjectName("managerNoticeText");
  _noticeText->setTextFormat(Qt::PlainText);
  _noticeText->setWordWrap(true);
  noticeLayout->addWidget(_noticeText, 1);
  _noticeOpenFolder = new QPushButton(q(t.openContainingFolder()), _notice);
  _noticeOpenFolder->setObjectName("managerNoticeOpenFolder");
  _noticeCopyPath = new QPushButton(q(t.copyFilePath()), _notice);
  _noticeCopyPath->setObjectName("managerNoticeCopyPath");
  noticeLayout->addWidget(_noticeOpenFolder);
  noticeLayout->addWidget(_noticeCopyPath);
  connect(_noticeOpenFolder, &QPushButton::clicked, this, [this] {
    const auto& urls = _state->deps().urls;
    if (!_noticeFile || !urls) return;
    // Opens the directory that holds the file: for /shows/a.zip that is /shows.
    urls->openFolder(std::filesystem::path(*_noticeFile).parent_path().string());
  });
  connect(_noticeCopyPath, &QPushButton::clicked, this, [this] {
    if (_noticeFile) QApplication::clipboard()->setText(q(*_noticeFile));
  });
  _notice->hide();

  _state->setPrompts(this);
  _subscription = _state->listen([this](const ShowManagerView& view) {
    // Rendering now would remove the row that holds the pointer grab and clear the targets that
    // _hovered points into. Only the latest snapshot is kept, since each one describes the whole
    // page.
    if (dragging()) {
      _deferred = view;
      return;
    }
    render(view);
  });
  _state->redraw();
  render(_state->state());
}

// The subscription goes first, so that closing the page below cannot call render() on a page being
// destroyed. The prompts pointer is cleared because it refers to this object, while the shared
// state may live longer.
ShowManagerScreen::~ShowManagerScreen() {
  _subscription.cancel();
  _state->setPrompts(nullptr);
  if (_state->mounted()) _state->closePage();
}

void ShowManagerScreen::run(Task<void> action) { _state->start(std::move(action)); }

// Only asks the state to close. The owner hears of it when a closed view reaches render(), which
// reports the result.
void ShowManagerScreen::goBack() {
  if (_closedReported) return;
  _state->closePage();
}

void ShowManagerScreen::render(const ShowManagerView& view) {
  if (view.closed) {
    if (!_closedReported) {
      // Set before the callback runs, so that another closed view arriving from inside it cannot
      // report twice.
      _closedReported = true;
      if (_onClosed) _onClosed(_state->result());
    }
    return;
  }
  const int scrollPos = _scroll->verticalScrollBar()->value();
  _targets.clear();
  // _hovered points into _targets, so it must be dropped whenever that vector is cleared.
  _hovered = nullptr;
  // takeAt hands over the layout item but not its widget, so both are disposed of separately. The
  // widget is hidden at once and deleted later, because this render may have been triggered by a
  // signal from that same widget.
  while (QLayoutItem* item = _listLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (view.shows.empty()) {
    auto* empty = new QLabel(q(_state->texts().noShowsFound()), _list);
    empty->setObjectName("managerNoShows");
    empty->setTextFormat(Qt::PlainText);
    empty->setAlignment(Qt::AlignCenter);
    _listLayout->addWidget(empty, 1);
  } else {
    for (const auto& show : view.shows) _listLayout->addWidget(buildShowCard(*this, view, show, _list));
    _listLayout->addStretch(1);
  }
  _scroll->verticalScrollBar()->setValue(scrollPos);

  _trash->setEnabled(!view.busy);
  _import->setEnabled(!view.busy);
  _newShow->setEnabled(!view.busy);
  _overlay->setVisible(view.busy);
  _busyText->setText(q(view.busyText));
  _busyProgress->setVisible(view.busyProgress > 0);
  // The bar has 1000 steps, so a progress of 0.425 becomes 425. At exactly 0 the bar is hidden and
  // only the endless animation and the text remain.
  _busyProgress->setValue(static_cast<int>(view.busyProgress * 1000));
  renderNotice(view);
  layoutOverlays();
}

void ShowManagerScreen::renderNotice(const ShowManagerView& view) {
  if (!view.notice) {
    _notice->hide();
    _noticeFile.reset();
    return;
  }
  _noticeText->setText(q(view.notice->text));
  _notice->setProperty("error", view.notice->isError);
  // Qt matches property selectors when a widget is polished, so the changed error property shows
  // its colour only after this repolish.
  _notice->style()->unpolish(_notice);
  _notice->style()->polish(_notice);
  _noticeFile = view.notice->savedFile;
  _noticeOpenFolder->setVisible(_noticeFile.has_value() && _state->deps().urls != nullptr);
  _noticeCopyPath->setVisible(_noticeFile.has_value());
  _notice->show();
  _notice->raise();
}

// Raises in a fixed order: bottom bar, overlay, notice, then the drag card, which thus ends up on
// top. It runs after each render and resize, since both can change sizes or stacking.
void ShowManagerScreen::layoutOverlays() {
  const int top = _appBar->height();
  const int bottomHeight = _bottom->sizeHint().height();
  // The bottom buttons float above the list, which leaves room under its last card.
  _bottom->setGeometry(0, height() - bottomHeight, width(), bottomHeight);
  _bottom->raise();
  // The overlay covers the body only: the app bar (and its back arrow) stays usable.
  _overlay->setGeometry(0, top, width(), height() - top - bottomHeight);
  _overlay->raise();
  // Keeps 16 pixels free on each side up to a width of 720. A page 500 wide gets a notice of 468
  // at x 16; one 800 wide gets 720 at x 40.
  const int noticeWidth = std::min(width() - 32, 720);
  _notice->setFixedWidth(noticeWidth);
  _notice->adjustSize();
  _notice->move((width() - noticeWidth) / 2, height() - bottomHeight - _notice->height() - 8);
  if (_notice->isVisible()) _notice->raise();
  if (_dragCard) _dragCard->raise();
}

void ShowManagerScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutOverlays();
}

void ShowManagerScreen::keyPressEvent(QKeyEvent* event) {
  // Escape is taken only while a drag runs; otherwise it goes on to the base class. The empty
  // point is harmless, as a cancelled drag looks up no target.
  if (event->key() == Qt::Key_Escape && dragging()) {
    endDrag(QPoint(), true);
    return;
  }
  if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Left && event->modifiers() & Qt::AltModifier)) {
    goBack();
    return;
  }
  QWidget::keyPressEvent(event);
}

// A choice stored by setExpanded wins over the default, so an active show the user collapsed stays
// collapsed when the cards are rebuilt. The default applies only to ids without an entry.
bool ShowManagerScreen::isExpanded(const std::string& showId, bool activeByDefault) const {
  auto it = _expanded.find(showId);
  return it == _expanded.end() ? activeByDefault : it->second;
}

void ShowManagerScreen::setExpanded(const std::string& showId, bool expanded) { _expanded[showId] = expanded; }

// --- drags ---

void ShowManagerScreen::beginActDrag(ActDragPayload payload, QWidget* handle, QPoint globalPos) {
  if (dragging() || _state->state().busy) return;
  _drag = 1;
  _dragAct = payload;
  dimDragSource(handle);
  _dragCard = new QFrame(this);
  _dragCard->setObjectName("actDragCard");
  auto* layout = new QHBoxLayout(_dragCard);
  layout->setContentsMargins(10, 6, 10, 6);
  auto* icon = new QLabel(_dragCard);
  icon->setPixmap(materialIconPixmap("drive_file_move", 20, manager_style::accent()));
  layout->addWidget(icon);
  auto* title = new QLabel(q(payload.title), _dragCard);
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  title->setMaximumWidth(260);
  // Limits a long title to about two lines, with 4 pixels to spare.
  title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 4);
  layout->addWidget(title);
  _dragCard->adjustSize();
  // Remembers where inside the handle the press landed, so that moveDrag can keep the card at the
  // same horizontal distance from the pointer.
  _dragOffset = handle ? handle->mapFromGlobal(globalPos) : QPoint();
  _dragCard->show();
  moveDrag(globalPos);
}

void ShowManagerScreen::beginPlaylistDrag(std::string showId, int index, std::string title, QWidget* handle,
                                        QPoint globalPos) {
  if (dragging() || _state->state().busy) return;
  _drag = 2;
  _dragPlaylist = PlaylistDrag{std::move(showId), index};
  dimDragSource(handle);
  _dragCard = new QFrame(this);
  _dragCard->setObjectName("actDragCard");
  auto* layout = new QHBoxLayout(_dragCard);
  layout->setContentsMargins(10, 6, 10, 6);
  auto* label = new QLabel(q(title), _dragCard);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  _dragCard->adjustSize();
  _dragCard->show();
  moveDrag(globalPos);
}

void ShowManagerScreen::dimDragSource(QWidget* source) {
  _dragHandle = source;
  if (!source) return;
  // The effect belongs to the source widget once set, and endDrag removes it by setting null. The
  // handle is held in a QPointer, so a source deleted meanwhile is skipped.
  auto* dim = new QGraphicsOpacityEffect(source);
  dim->setOpacity(0.4);
  source->setGraphicsEffect(dim);
}

// Searches by screen rectangle rather than asking Qt for the widget under the pointer, which would
// find the floating card. The result points into _targets and is valid only until that vector
// changes.
ManagerDropTarget* ShowManagerScreen::targetAt(QPoint globalPos) {
  ManagerDropTarget* best = nullptr;
  for (auto& target : _targets) {
    if (!target.widget || !target.widget->isVisible()) continue;
    const QRect area(target.widget->mapToGlobal(QPoint(0, 0)), target.widget->size());
    // Every target needs an accepts function, since calling an empty std::function throws; hover
    // and drop may be left empty.
    if (!area.contains(globalPos) || !target.accepts()) continue;
    // The deepest match wins: with a zone of depth 1 around a slot of depth 2, the slot is chosen.
    // At equal depth the target added first stays.
    if (!best || target.depth > best->depth) best = &target;
  }
  return best;
}

void ShowManagerScreen::moveDrag(QPoint globalPos) {
  if (!dragging()) return;
  if (_dragCard) {
    _dragCard->move(mapFromGlobal(globalPos) - QPoint(_dragOffset.x(), _dragCard->height() / 2));
    _dragCard->raise();
  }
  ManagerDropTarget* target = targetAt(globalPos);
  // Hover callbacks run only when the target changes, the old one being switched off before the
  // new one is switched on.
  if (target == _hovered) return;
  if (_hovered && _hovered->hover) _hovered->hover(false);
  _hovered = target;
  if (_hovered && _hovered->hover) _hovered->hover(true);
}

void ShowManagerScreen::endDrag(QPoint globalPos, bool cancelled) {
  if (!dragging()) return;
  // The target is looked up again at the release point, which may differ from the last move.
  ManagerDropTarget* target = cancelled ? nullptr : targetAt(globalPos);
  if (_hovered && _hovered->hover) _hovered->hover(false);
  _hovered = nullptr;
  std::function<void(QPoint)> drop;
  QPoint local;
  if (target && target->widget) {
    drop = target->drop;
    local = target->widget->mapFromGlobal(globalPos);
  }
  // The drop runs while the payload is still known; the list is drawn again afterwards.
  if (drop) drop(local);
  // Until this reset dragging() is true, so a snapshot published by the drop is stored in
  // _deferred instead of rebuilding the list under the running callback.
  _drag.reset();
  _dragAct.reset();
  _dragPlaylist.reset();
  // The source keeps receiving the pointer while dragged (it holds the grab): dimmed, never
  // disabled.
  if (_dragHandle) _dragHandle->setGraphicsEffect(nullptr);
  _dragHandle = nullptr;
  if (_dragCard) {
    _dragCard->deleteLater();
    _dragCard = nullptr;
  }
  if (_deferred) {
    ShowManagerView view = std::move(*_deferred);
    // Moving out of an optional leaves it engaged, so without the reset the next drag would end by
    // drawing an emptied view.
    _deferred.reset();
    render(view);
  } else {
    render(_state->state());
  }
}

}  // namespace corvane
