/*
 * Builds the card of one show and wires its gestures to the page. buildShowCard makes the header
 * and, when the show is expanded, a body that depends on the number of playlists: a note for none,
 * actsList for one, playlistList for more. Clicks and menu entries call an operation of the screen
 * state, and the task it returns goes to page.run. Drags start in ShowDragHandle, which forwards
 * the pointer to the page, while the drop targets registered here decide what they accept and
 * which operation a drop starts. Handlers hold the page by reference and ids and indexes by value,
 * so they do not rely on the view or show the card was built from.
 */
#include "app/manager/views/show_card_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/manager/show_manager_texts.h"
#include "app/manager/views/show_manager_screen.h"
#include "app/manager/views/show_manager_style.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"

namespace corvane {

namespace {

// Reads the bytes as UTF-8, as fromStdString does.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Asks the theme at each call, so an icon keeps the colour that was current when its widget was
// built.
QColor textColour() { return QColor::fromRgba(AppTheme::current().colors.textPrimary); }

// With maxLines 0 the text wraps without a limit, with 1 it stays on one line, and above 1 it
// wraps under a height cap. dim only sets a property for a style sheet to match; it changes no
// colour itself.
QLabel* plainLabel(const std::string& text, QWidget* parent, bool dim = false, bool bold = false, int maxLines = 0) {
  auto* label = new QLabel(parent);
  // Names come from outside (files, bundles, other computers): never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(q(text));
  label->setWordWrap(maxLines != 1);
  if (dim) label->setProperty("dim", true);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  // Measured after the bold font is set, so that font's line height counts. With a line spacing of
  // 16, two lines give 2 * 16 + 4 = 36 pixels; text beyond that is cut off without an ellipsis.
  if (maxLines > 1) label->setMaximumHeight(label->fontMetrics().lineSpacing() * maxLines + 4);
  return label;
}

// The button shows no text, so the tooltip doubles as its accessible name.
QToolButton* iconButton(const QString& objectName, const QString& icon, const QColor& colour, const std::string& tooltip,
                        QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setIcon(materialIcon(icon, 22, colour));
  button->setIconSize(QSize(22, 22));
  button->setToolTip(q(tooltip));
  button->setAccessibleName(q(tooltip));
  button->setAutoRaise(true);
  return button;
}

// The menu owns the action; the caller connects the returned pointer. value becomes the object
// name, not visible text. A colour counts only together with an icon and falls back to the theme's
// text colour.
QAction* menuEntry(QMenu* menu, const QString& value, const std::string& text, const QString& icon = {},
                   std::optional<QColor> colour = std::nullopt) {
  auto* action = menu->addAction(q(text));
  action->setObjectName(value);
  if (!icon.isEmpty()) action->setIcon(materialIcon(icon, 18, colour.value_or(textColour())));
  return action;
}

// A menu opened with popup() from its button: no nested event loop.
QMenu* attachMenu(QToolButton* button, const QString& objectName) {
  // The button is the parent, so the menu is deleted together with the row or card that holds it.
  auto* menu = new QMenu(button);
  menu->setObjectName(objectName);
  QObject::connect(button, &QToolButton::clicked, button, [button, menu] {
    // Set at each opening, not once at build time, so the popup follows a theme that changed in
    // between.
    menu->setStyleSheet(popupMenuStyleSheet(AppTheme::current().colors));
    // popup() expects screen coordinates; this point is the lower left corner of the button.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
  });
  return menu;
}

// Qt evaluates style sheet selectors on a property when a widget is polished. Without this pair a
// later setProperty would leave the old look in place.
void repolish(QWidget* widget) {
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

int realActs(const std::vector<ActBlock>& acts) {
  int n = 0;
  for (const auto& a : acts) n += a.isLoose() ? 0 : 1;
  return n;
}

// A thin strip between act rows that takes a dragged act of the same playlist. onDrop receives the
// page's current payload, and the caller turns it into a move.
QWidget* dropSlot(ShowManagerScreen& page, const std::string& playlistId, const QString& objectName, int height,
                  std::function<void(const ActDragPayload&)> onDrop, QWidget* parent) {
  auto* slot = new QFrame(parent);
  // The slots share this object name, so one style rule can match them; the name that tells them
  // apart goes into the slotName property.
  slot->setObjectName("dropSlot");
  slot->setProperty("slotName", objectName);
  slot->setAccessibleName(objectName);
  slot->setFixedHeight(height);
  // Becomes null when the slot is deleted, so a hover callback that arrives later does nothing.
  QPointer<QFrame> guard(slot);
  // Refuses an act dragged from another playlist. Such an act can still land on the target that
  // buildShowCard registers around the whole list, which moves it between shows.
  page.addDropTarget(ManagerDropTarget{
      slot, 3,
      [&page, playlistId] { return page.draggedAct() && page.draggedAct()->playlistId == playlistId; },
      [guard, height](bool hovered) {
        if (!guard) return;
        // Hovering opens the strip by 6 pixels, from 6 to 12 between acts and from 12 to 18 at the
        // end; leaving restores the given height.
        guard->setFixedHeight(hovered ? height + 6 : height);
        guard->setProperty("hover", hovered);
        repolish(guard);
      },
      [&page, onDrop](QPoint) {
        // The callback gets only a point, so the act is read from the page, and checked again
        // because the drag may be over.
        if (page.draggedAct()) onDrop(*page.draggedAct());
      }});
  return slot;
}

// index is the place of the act in the playlist's acts list, loose blocks included, as it was when
// the row was built. Operations that take it need rows rebuilt after the list changes; reordering
// and dragging name the act by id instead.
QWidget* actRow(ShowManagerScreen& page, const Show& show, const std::string& playlistId, const ActBlock& act, int index,
                bool canMove, QWidget* parent) {
  auto& state = page.screen();
  const auto& t = state.texts();
  const bool loose = act.isLoose();
  // Act id and playlist id together keep object names apart even if two playlists hold the same
  // act id.
  const QString key = q(playlistId + ":" + act.id);
  auto* row = new ClickFrame(parent);
  row->setObjectName("actRow:" + key);
  row->setProperty("actRow", loose ? "loose" : (act.hidden ? "hidden" : "act"));
  row->setCursor(Qt::PointingHandCursor);
  // Copied because the handlers below run long after the show reference has served its purpose.
  const std::string showId = show.id();
  // Buttons and the grip take their own mouse events, so only a click elsewhere in the row, its
  // labels included, opens the playlist.
  row->onClick = [&page, showId, playlistId] { page.run(page.screen().openPlaylist(showId, playlistId)); };
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(10, 6, 6, 6);
  auto* lead = new QLabel(row);
  lead->setFixedSize(28, 28);
  lead->setAlignment(Qt::AlignCenter);
  if (loose) {
    lead->setPixmap(materialIconPixmap("notes", 20, manager_style::blueGrey()));
  } else {
    lead->setTextFormat(Qt::PlainText);
    // Shows act.pos, which is separate from index: the callbacks use index, and that counts loose
    // blocks too.
    lead->setText(QString::number(act.pos));
    if (act.hidden) lead->setProperty("dim", true);
  }
  layout->addWidget(lead);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  auto* title = plainLabel(act.title, row, act.hidden, false, 4);
  title->setObjectName("actTitle:" + key);
  texts->addWidget(title);
  texts->addWidget(plainLabel(manager_texts::actRowSubtitle(t, act), row, true));
  // The stretch gives the texts all spare width and pushes the buttons to the right edge.
  layout->addLayout(texts, 1);
  // A loose block ends here with its icon and texts: no toggle, menu or grip, so it cannot be
  // hidden, moved or deleted from its row.
  if (!loose) {
    // The icon shows the present state, while the tooltip names what a click will do: a hidden act
    // shows visibility_off and offers to enable it again.
    auto* toggle = iconButton("actToggle:" + key, act.hidden ? "visibility_off" : "visibility", textColour(),
                              act.hidden ? t.reEnableAct() : t.hideAct(), row);
    QObject::connect(toggle, &QToolButton::clicked, row,
                     [&page, playlistId, index] { page.run(page.screen().toggleActHidden(playlistId, index)); });
    layout->addWidget(toggle);
    auto* more = iconButton("actMenu:" + key, "more_vert", textColour(), "", row);
    QMenu* menu = attachMenu(more, "actMenuPopup:" + key);
    const std::string actId = act.id;
    QObject::connect(menuEntry(menu, "reorder", t.moveToPosition()), &QAction::triggered, row,
                     [&page, playlistId, actId] { page.run(page.screen().chooseActPosition(playlistId, actId)); });
    QObject::connect(menuEntry(menu, "rename", t.renameAct(), "edit"), &QAction::triggered, row,
                     [&page, playlistId, index] { page.run(page.screen().renameAct(playlistId, index)); });
    QObject::connect(menuEntry(menu, "duplicate", t.duplicateAct(), "content_copy"), &QAction::triggered, row,
                     [&page, playlistId, index] { page.run(page.screen().duplicateAct(playlistId, index)); });
    QObject::connect(menuEntry(menu, "export", t.exportAct(), "share", manager_style::lightBlue()), &QAction::triggered,
                     row, [&page, playlistId, index] { page.run(page.screen().exportAct(playlistId, index)); });
    // Offered only when the list has at least two shows, since otherwise there is no other show to
    // choose.
    if (canMove) {
      QObject::connect(menuEntry(menu, "move", t.moveToAnotherPlaylist(), "drive_file_move", manager_style::accent()),
                       &QAction::triggered, row, [&page, playlistId, showId, index] {
                         page.run(page.screen().chooseShowForAct(playlistId, showId, index));
                       });
    }
    QObject::connect(menuEntry(menu, "extract", t.extractAsNewShow(), "theater_comedy", manager_style::accent()),
                     &QAction::triggered, row, [&page, playlistId, index] { page.run(page.screen().extractAct(playlistId, index)); });
    menu->addSeparator();
    QObject::connect(menuEntry(menu, "delete", t.removeAct(), "delete", manager_style::danger()), &QAction::triggered, row,
                     [&page, playlistId, index] { page.run(page.screen().deleteAct(playlistId, index)); });
    layout->addWidget(more);
    ActDragPayload payload{playlistId, showId, act.id, act.title};
    // The raw row pointer is valid whenever this runs: the handle is a child of the row and cannot
    // outlive it. The payload is a copy, so a drag does not depend on the act reference.
    auto* handle = new ShowDragHandle(
        [&page, payload, row](QPoint global) mutable { page.beginActDrag(payload, row, global); }, page, row);
    handle->setObjectName("actHandle:" + key);
    handle->setPixmap(materialIconPixmap("drag_indicator", 22, textColour()));
    layout->addWidget(handle);
  }
  return row;
}

// Needs a show with at least one playlist, as it takes the front id unchecked; buildShowCard calls
// it for exactly one. A missing entry in view.acts means the acts are not loaded yet, while an
// empty list means they are loaded and there are none.
QFrame* actsList(ShowManagerScreen& page, const ShowManagerView& view, const Show& show, QWidget* parent) {
  auto& state = page.screen();
  const auto& t = state.texts();
  const std::string playlistId = show.playlistIds().front();
  const bool canMove = view.shows.size() >= 2;
  // The playlist that is already active gets no button to open it, neither in the header nor under
  // the empty note.
  const bool isActivePlaylist = playlistId == view.currentActiveId;
  auto* zone = new QFrame(parent);
  zone->setObjectName("actsZone:" + q(show.id()));
  auto* layout = new QVBoxLayout(zone);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->setSpacing(0);
  auto found = view.acts.find(playlistId);
  if (found == view.acts.end()) {
    auto* spinner = new QProgressBar(zone);
    spinner->setObjectName("actsLoading:" + q(playlistId));
    // An empty range makes Qt show a busy bar instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumHeight(6);
    spinner->setTextVisible(false);
    layout->addWidget(spinner);
    // Building an expanded card is what asks for the acts here, so a collapsed show does not
    // trigger it. Each rebuild that still finds no entry calls loadActs again.
    page.run(state.loadActs(playlistId));
    return zone;
  }
  const auto& acts = found->second;
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  header->setContentsMargins(6, 0, 0, 2);
  auto* tree = new QLabel(zone);
  tree->setPixmap(materialIconPixmap("account_tree", 18, textColour()));
  header->addWidget(tree);
  // actCountText may return nothing; the header then shows the text for a count of zero.
  const std::string count = manager_texts::actCountText(t, acts).value_or(t.actCount(0));
  auto* headerText = plainLabel(t.inPlaylist(count), zone, true, false, 1);
  header->addWidget(headerText, 1);
  if (!isActivePlaylist) {
    auto* open = new QPushButton(materialIcon("open_in_new", 16, manager_style::accent()), q(t.open()), zone);
    open->setObjectName("actsOpen:" + q(playlistId));
    open->setFlat(true);
    const std::string showId = show.id();
    QObject::connect(open, &QPushButton::clicked, zone,
                     [&page, showId, playlistId] { page.run(page.screen().openPlaylist(showId, playlistId)); });
    header->addWidget(open);
  }
  layout->addLayout(header);
  // The note takes the place of the rows, and no drop slots are made for an empty list.
  if (acts.empty()) {
    auto* box = new QHBoxLayout();
    auto* info = new QLabel(zone);
    info->setPixmap(materialIconPixmap("info_outline", 18, textColour()));
    box->addWidget(info, 0, Qt::AlignTop);
    box->addWidget(plainLabel(t.noActDividerFound(), zone, true), 1);
    layout->addLayout(box);
    if (!isActivePlaylist) {
      auto* open = new QPushButton(q(t.openShow()), zone);
      open->setObjectName("actsOpenShow:" + q(playlistId));
      open->setFlat(true);
      const std::string showId = show.id();
      QObject::connect(open, &QPushButton::clicked, zone,
                       [&page, showId, playlistId] { page.run(page.screen().openPlaylist(showId, playlistId)); });
      layout->addWidget(open, 0, Qt::AlignLeft);
    }
  } else {
    for (std::size_t i = 0; i < acts.size(); ++i) {
      const ActBlock& act = acts[i];
      // Only a real act has a slot in front of it. A list of loose, A, B becomes gap, loose, slot,
      // A, slot, B, end slot; a drop in the second slot moves the dragged act before B.
      if (act.isLoose()) {
        layout->addSpacing(6);
      } else {
        // Copied for the drop handler, which outlives the act reference of this loop.
        const std::string before = act.id;
        layout->addWidget(dropSlot(page, playlistId, "actSlot:" + q(playlistId + ":" + act.id), 6,
                                   [&page, playlistId, before](const ActDragPayload& p) {
                                     page.run(page.screen().moveActWithinPlaylist(playlistId, p.actId, before));
                                   },
                                   zone));
      }
      layout->addWidget(actRow(page, show, playlistId, act, static_cast<int>(i), canMove, zone));
    }
    // No act follows the last one, so this slot passes nullopt where the others pass the id to go
    // before. At 12 pixels it is twice as high as they are.
    layout->addWidget(dropSlot(page, playlistId, "actEndSlot:" + q(playlistId), 12,
                               [&page, playlistId](const ActDragPayload& p) {
                                 page.run(page.screen().moveActWithinPlaylist(playlistId, p.actId, std::nullopt));
                               },
                               zone));
  }
  (void)realActs;
  return zone;
}

// One row for each playlist, in the order of playlistIds. Each row is both the source of a drag
// and a drop target, and it takes only playlists of its own show. Acts are neither shown nor
// loaded here.
QFrame* playlistList(ShowManagerScreen& page, const ShowManagerView& view, const Show& show, QWidget* parent) {
  const auto& t = page.screen().texts();
  const bool canMove = view.shows.size() >= 2;
  auto* zone = new QFrame(parent);
  zone->setObjectName("playlistsZone:" + q(show.id()));
  auto* layout = new QVBoxLayout(zone);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->setSpacing(4);
  const std::string showId = show.id();
  for (std::size_t i = 0; i < show.playlistIds().size(); ++i) {
    const std::string id = show.playlistIds()[i];
    const std::string* known = view.playlists.find(id);
    // A playlist the view does not know is still listed, under its id, so it can be opened or
    // deleted.
    const std::string name = known ? *known : id;
    const bool active = id == view.currentActiveId;
    const QString key = q(showId + ":" + id);
    auto* row = new ClickFrame(zone);
    row->setObjectName("playlistRow:" + key);
    row->setProperty("playlistRow", active ? "active" : "plain");
    row->setCursor(Qt::PointingHandCursor);
    row->onClick = [&page, showId, id] { page.run(page.screen().openPlaylist(showId, id)); };
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 4, 4, 4);
    // Shown counting from 1, while the drag and drop code below uses the index counting from 0.
    auto* number = new QLabel(QString::number(static_cast<int>(i) + 1), row);
    number->setFixedSize(24, 24);
    number->setAlignment(Qt::AlignCenter);
    if (active) number->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(manager_style::teal().name()));
    rowLayout->addWidget(number);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    auto* title = plainLabel(name, row, false, active, 2);
    title->setObjectName("playlistTitle:" + key);
    texts->addWidget(title);
    if (active) texts->addWidget(plainLabel(t.activePlaylist(), row, true, false, 1));
    rowLayout->addLayout(texts, 1);
    auto* more = iconButton("playlistMenu:" + key, "more_vert", textColour(), "", row);
    QMenu* menu = attachMenu(more, "playlistMenuPopup:" + key);
    QObject::connect(menuEntry(menu, "rename", t.rename(), "edit"), &QAction::triggered, row,
                     [&page, id] { page.run(page.screen().renamePlaylist(id)); });
    QObject::connect(menuEntry(menu, "duplicate", t.duplicate(), "content_copy"), &QAction::triggered, row,
                     [&page, id] { page.run(page.screen().duplicatePlaylist(id)); });
    QObject::connect(menuEntry(menu, "export", t.exportZip(), "share", manager_style::green()), &QAction::triggered, row,
                     [&page, id] { page.run(page.screen().exportPlaylist(id)); });
    QObject::connect(menuEntry(menu, "info", t.info(), "info_outline", manager_style::infoBlue()), &QAction::triggered, row,
                     [&page, id] { page.run(page.screen().showPlaylistInfo(id)); });
    if (canMove) {
      QObject::connect(menuEntry(menu, "move", t.moveToShow(), "drive_file_move", manager_style::accent()),
                       &QAction::triggered, row, [&page, id, showId] { page.run(page.screen().movePlaylistToShow(id, showId)); });
    }
    menu->addSeparator();
    QObject::connect(menuEntry(menu, "delete", t.deleteManager(), "delete", manager_style::danger()), &QAction::triggered,
                     row, [&page, id, showId] { page.run(page.screen().deletePlaylist(id, showId)); });
    rowLayout->addWidget(more);
    const int index = static_cast<int>(i);
    // Hands over the index as built, which the drop handler of the target row later reads back as
    // from.
    auto* handle = new ShowDragHandle(
        [&page, showId, index, name, row](QPoint global) { page.beginPlaylistDrag(showId, index, name, row, global); },
        page, row);
    handle->setObjectName("playlistHandle:" + key);
    handle->setPixmap(materialIconPixmap("drag_handle", 22, textColour()));
    rowLayout->addWidget(handle);
    // The page's callbacks may run after the row is gone; the pointer is null by then.
    QPointer<ClickFrame> guard(row);
    page.addDropTarget(ManagerDropTarget{
        row, 2, [&page, showId] { return page.draggedPlaylist() && page.draggedPlaylist()->showId == showId; },
        [guard](bool hovered) {
          if (!guard) return;
          guard->setProperty("dropHover", hovered);
          repolish(guard);
        },
        [&page, showId, index, guard](QPoint local) {
          // The row's height is needed below to tell its halves apart, so a deleted row ends the
          // drop here.
          if (!page.draggedPlaylist() || !guard) return;
          const int from = page.draggedPlaylist()->index;
          // Dropped on a row: before it in its upper half, after it in its lower half,
          // counted before the dragged row is taken out.
          const int to = local.y() < guard->height() / 2 ? index : index + 1;
          // Both gaps beside the dragged row leave the order as it is. With A, B, C and B dragged,
          // from is 1: the lower half of A or upper half of B gives 1, the lower half of B or
          // upper half of C gives 2, and nothing happens. The lower half of C gives 3, and the
          // move goes ahead.
          if (to == from || to == from + 1) return;
          page.run(page.screen().reorderPlaylists(showId, from, to));
        }});
    layout->addWidget(row);
  }
  return zone;
}

}  // namespace

// Acts on release, so pulling the pointer off the frame before letting go cancels the click. An
// unset onClick is skipped, because calling an empty std::function throws.
void ClickFrame::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
}

// Keeps the page by reference, so the page must outlive the handle.
ShowDragHandle::ShowDragHandle(std::function<void(QPoint)> begin, ShowManagerScreen& page, QWidget* parent)
    : QLabel(parent), _begin(std::move(begin)), _page(page) {
  setCursor(Qt::OpenHandCursor);
  setFixedSize(28, 28);
  setAlignment(Qt::AlignCenter);
}

// Only arms the handle; the drag itself begins in mouseMoveEvent. QLabel's own handler is not
// called, as it would ignore the press and pass it to the row below.
void ShowDragHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _down = true;
  _started = false;
  // Kept in screen coordinates, so it can be compared with later moves wherever the widget then
  // is.
  _pressed = event->globalPosition().toPoint();
  event->accept();
}

// Qt keeps sending moves to the widget that was pressed until the release, also outside its
// bounds. That lets this small handle steer the drag over the whole page.
void ShowDragHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!_down) return;
  const QPoint global = event->globalPosition().toPoint();
  if (!_started) {
    // Filters out the jitter of a click. With a start distance of 10, a move by (4, 5) adds up to
    // 9 and is ignored, while (6, 4) reaches 10 and starts the drag.
    if ((global - _pressed).manhattanLength() < QApplication::startDragDistance()) return;
    // One drag at a time. _started stays false, so releasing this handle will not end the drag
    // that is already running.
    if (_page.dragging()) return;
    _started = true;
    // Begins at the point of the press; the moveDrag that follows at once brings the drag to the
    // present position.
    _begin(_pressed);
  }
  _page.moveDrag(global);
  event->accept();
}

void ShowDragHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (!_down) return;
  _down = false;
  // A press that never became a drag ends without telling the page anything.
  if (_started) _page.endDrag(event->globalPosition().toPoint());
  _started = false;
  event->accept();
}

// The card belongs to parent. Besides building widgets, this may register drop targets with the
// page and, through actsList, start loading acts.
QWidget* buildShowCard(ShowManagerScreen& page, const ShowManagerView& view, const Show& show, QWidget* parent) {
  auto& state = page.screen();
  const auto& t = state.texts();
  const bool active = show.id() == view.activeShowId;
  const std::string showId = show.id();
  auto* card = new QFrame(parent);
  card->setObjectName("showCard:" + q(showId));
  card->setProperty("card", true);
  card->setProperty("active", active);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);

  auto* header = new ClickFrame(card);
  header->setObjectName("showHeader:" + q(showId));
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(8, 6, 4, 6);
  auto* icon = new QLabel(header);
  icon->setPixmap(materialIconPixmap("theater_comedy", 26, active ? manager_style::accent() : textColour()));
  headerLayout->addWidget(icon);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  auto* name = plainLabel(show.name(), header, false, active, 2);
  name->setObjectName("showName:" + q(showId));
  // Starts from the label's own font, so the bold of an active show is kept. The size grows by 15
  // percent, for example from 10 to 11.5 points.
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 1.15);
  name->setFont(big);
  texts->addWidget(name);
  const std::string subtitleText = state.showSubtitle(show, active);
  // No label is added for an empty subtitle, so the name has no blank line under it.
  if (!subtitleText.empty()) {
    auto* subtitle = plainLabel(subtitleText, header, !active, false, 1);
    subtitle->setObjectName("showSubtitle:" + q(showId));
    if (active) subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(manager_style::accent().name()));
    texts->addWidget(subtitle);
  }
  headerLayout->addLayout(texts, 1);
  if (!active) {
    auto* activate = iconButton("showActivate:" + q(showId), "play_circle_outline", textColour(), t.activateShow(), header);
    // With the card as context object, the connection ends when the card is deleted.
    QObject::connect(activate, &QToolButton::clicked, card, [&page, showId] { page.run(page.screen().activateShow(showId)); });
    headerLayout->addWidget(activate);
  }
  auto* preflight = iconButton("showPreflight:" + q(showId), "playlist_add_check", textColour(), t.preShowChecklist(), header);
  // Disabled for a show without playlists, as there would be nothing to check.
  preflight->setEnabled(!show.playlistIds().empty());
  QObject::connect(preflight, &QToolButton::clicked, card, [&page, showId] { page.run(page.screen().runShowPreflight(showId)); });
  headerLayout->addWidget(preflight);
  auto* more = iconButton("showMenu:" + q(showId), "more_vert", textColour(), "", header);
  QMenu* menu = attachMenu(more, "showMenuPopup:" + q(showId));
  QObject::connect(menuEntry(menu, "duplicate", t.duplicateShow()), &QAction::triggered, card,
                   [&page, showId] { page.run(page.screen().duplicateShow(showId)); });
  QObject::connect(menuEntry(menu, "reorder", t.moveToPosition()), &QAction::triggered, card,
                   [&page, showId] { page.run(page.screen().reorderShow(showId)); });
  // Merging needs at least two playlists; the separator belongs to this entry and is left out with
  // it.
  if (show.playlistIds().size() > 1) {
    auto* merge = menuEntry(menu, "consolidate", "Unificar Atos", "merge", manager_style::accent());
    QFont f = menu->font();
    f.setBold(true);
    merge->setFont(f);
    QObject::connect(merge, &QAction::triggered, card, [&page, showId] { page.run(page.screen().consolidateShow(showId)); });
    menu->addSeparator();
  }
  QObject::connect(menuEntry(menu, "rename", t.renameShowMenu(), "edit"), &QAction::triggered, card,
                   [&page, showId] { page.run(page.screen().renameShow(showId)); });
  QObject::connect(menuEntry(menu, "export", t.exportShow(), "share", manager_style::lightBlue()), &QAction::triggered, card,
                   [&page, showId] { page.run(page.screen().exportShow(showId)); });
  menu->addSeparator();
  QObject::connect(menuEntry(menu, "reset", t.resetShow(), "restart_alt", manager_style::accent()), &QAction::triggered, card,
                   [&page, showId] { page.run(page.screen().resetShow(showId)); });
  QObject::connect(menuEntry(menu, "delete", t.deleteShowMenu(), "delete", manager_style::danger()), &QAction::triggered, card,
                   [&page, showId] { page.run(page.screen().deleteShow(showId)); });
  headerLayout->addWidget(more);
  layout->addWidget(header);

  // The page keeps this state by show id, so it outlives the card, which is built anew.
  const bool expanded = page.isExpanded(showId, active);
  // expanded is the state this card was built with, so a click asks for the opposite. The new
  // state must be stored before redraw, since the next card reads it from the page.
  header->onClick = [&page, showId, expanded] {
    page.setExpanded(showId, !expanded);
    page.screen().redraw();
  };
  if (expanded) {
    if (show.playlistIds().empty()) {
      auto* note = plainLabel(t.thisPlaylistIsEmpty(), card, true);
      note->setContentsMargins(12, 4, 12, 8);
      layout->addWidget(note);
    } else {
      // A single playlist is skipped as a level: its acts stand directly in the card.
      QFrame* content = show.playlistIds().size() == 1 ? actsList(page, view, show, card)
                                                       : playlistList(page, view, show, card);
      QPointer<QFrame> guard(content);
      // Makes the whole body a target for acts, with the screen state judging the pair of source
      // and destination show. It also covers a show with several playlists, whose rows take only
      // playlists.
      page.addDropTarget(ManagerDropTarget{
          content, 1,
          [&page, showId] { return page.draggedAct() && page.screen().acceptsActDrop(page.draggedAct()->showId, showId); },
          [guard](bool hovered) {
            if (!guard) return;
            guard->setProperty("dropHover", hovered);
            repolish(guard);
          },
          [&page, showId](QPoint) {
            if (!page.draggedAct()) return;
            // A copy, so the ids stay valid even if the page clears its drag while the move is
            // under way.
            const ActDragPayload p = *page.draggedAct();
            page.run(page.screen().moveActToShow(p.playlistId, p.showId, p.actId, showId));
          }});
      layout->addWidget(content);
    }
  }
  return card;
}

}  // namespace corvane
