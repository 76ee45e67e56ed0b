/*
 * Builds a sheet of tiles along the bottom of a window and turns taps, drags and keys on it into a
 * closed sheet or a started action. show() sizes the sheet to the parent's window and opens it,
 * after the constructor has laid out the tiles from addMenuSections() and wired them up. A tile
 * closes the sheet and hands the configuration's callbacks to runAddMenuAction(), while its help
 * button leads to openInfo(). The mouse handlers share _dragFrom, which is -1 while no drag is
 * under way. fitHeight() needs _scroll and _contentHeight, so it can run only after the layout is
 * built.
 */
#include "app/editors/views/add_menu_bottom_sheet.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/editors/views/editor_style.h"
#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"

namespace corvane {

using namespace editor_style;

// The sheet deletes itself once it is closed, so a caller must not keep the returned pointer
// beyond that. Without a parent the sheet keeps the height that the constructor chose.
AddMenuBottomSheet* AddMenuBottomSheet::show(QWidget* parent, AddMenuConfig config) {
  auto* sheet = new AddMenuBottomSheet(parent, std::move(config));
  if (parent) {
    // Over the whole window: the dimmed part above the sheet closes it when tapped.
    sheet->setWindowFlag(Qt::FramelessWindowHint);
    // The sheet is a window of its own, so its geometry is in screen coordinates, as is that of
    // the parent's window.
    sheet->setGeometry(parent->window()->geometry());
    sheet->fitHeight(parent->window()->height());
  }
  sheet->open();
  return sheet;
}

AddMenuBottomSheet::AddMenuBottomSheet(QWidget* parent, AddMenuConfig config)
    : QDialog(parent), _config(std::move(config)) {
  setObjectName("addMenuSheet");
  setAttribute(Qt::WA_DeleteOnClose);
  styleEditorDialog(this);
  auto t = AppLocalizations::current();
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  // The stretch takes the spare height above the panel, which has stretch 0, and so holds the
  // panel at the bottom edge.
  root->addStretch(1);
  _panel = new QFrame(this);
  _panel->setObjectName("addMenuPanel");
  // The selector names this one frame; a plain QFrame rule would also round and fill the frames
  // and labels inside it.
  _panel->setStyleSheet(QStringLiteral("QFrame#addMenuPanel { background: %1; border-top-left-radius: 16px;"
                                       " border-top-right-radius: 16px; }")
                            .arg(palette().window().color().name()));
  root->addWidget(_panel, 0);
  auto* outer = new QVBoxLayout(_panel);
  outer->setContentsMargins(16, 8, 16, 12);
  auto* handle = new QFrame(this);
  handle->setFixedSize(40, 4);
  handle->setStyleSheet("background: #6b7480; border-radius: 2px;");
  outer->addWidget(handle, 0, Qt::AlignHCenter);
  auto* header = new QHBoxLayout;
  header->addWidget(iconLabel("add", 24, argb(editor_colours::kAccent), this));
  auto* title = plainLabel(t->addCue(), this, false);
  title->setStyleSheet("font-size: 16px; font-weight: 700;");
  header->addWidget(title, 1);
  auto* close = new QToolButton(this);
  close->setObjectName("addMenuClose");
  close->setIcon(materialIcon("close", 22, QColor(0xe6, 0xea, 0xee)));
  close->setToolTip(qs(t->close()));
  close->setAccessibleName(qs(t->close()));
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  header->addWidget(close);
  outer->addLayout(header);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet("color: #3a424d;");
  outer->addWidget(divider);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setObjectName("editorContent");
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  for (const auto& section : addMenuSections(*t)) {
    auto* box = new QFrame(content);
    box->setObjectName("editorPanel");
    auto* bcol = new QVBoxLayout(box);
    bcol->setContentsMargins(12, 10, 12, 12);
    auto* stitle = plainLabel(section.title, box);
    stitle->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; letter-spacing: 1px;")
                              .arg(section.accent ? argb(*section.accent).name() : QStringLiteral("#b3bac2")));
    // Room for two lines of text plus 4 pixels: a line spacing of 16 gives at most 36.
    stitle->setMaximumHeight(stitle->fontMetrics().lineSpacing() * 2 + 4);
    bcol->addWidget(stitle);
    auto* ssub = plainLabel(section.subtitle, box);
    ssub->setProperty("role", "hint");
    bcol->addWidget(ssub);
    for (const auto& row : section.rows) {
      auto* rowLayout = new QHBoxLayout;
      rowLayout->setSpacing(8);
      for (const auto& tile : row) {
        const QColor colour = argb(tile.colour);
        auto* button = new QPushButton(box);
        button->setObjectName(qs(tile.objectName));
        button->setAccessibleName(qs(addMenuSemanticLabel(tile.label)));
        button->setAccessibleDescription(qs(tile.info));
        button->setToolTip(qs(tile.info));
        // The tile is filled with a faint tint of its own colour, alpha 60 or 28 of 255. HexArgb
        // keeps that alpha in the style sheet, while the plain name() used for the border gives
        // the opaque colour.
        QColor fill = colour;
        fill.setAlpha(tile.highlighted ? 60 : 28);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2px solid %3; border-radius: %4px; }"
                                                 "QLabel { color: #eef1f4; background: transparent; border: none; }")
                                  .arg(fill.name(QColor::HexArgb))
                                  .arg(tile.highlighted ? 2 : 1)
                                  .arg(colour.name())
                                  .arg(tile.borderRadius));
        auto* tcol = new QVBoxLayout(button);
        tcol->setContentsMargins(10, 10, 10, 10);
        tcol->setSpacing(4);
        auto* help = new QToolButton(button);
        help->setObjectName(qs(tile.objectName + "Help"));
        help->setIcon(materialIcon("help_outline", 14, QColor(0xb3, 0xba, 0xc2)));
        help->setToolTip(qs(t->helpAddMenu()));
        help->setAccessibleName(qs(t->helpAddMenu()));
        help->setAutoRaise(true);
        tcol->addWidget(help, 0, Qt::AlignRight);
        tcol->addWidget(iconLabel(qs(tile.icon), tile.iconSize, colour, button), 0, Qt::AlignHCenter);
        auto* label = plainLabel(tile.label, button);
        label->setAlignment(Qt::AlignHCenter);
        QFont lf = label->font();
        lf.setPixelSize(tile.labelSize + 1);
        lf.setBold(true);
        label->setFont(lf);
        tcol->addWidget(label);
        if (tile.showInfoText) {
          auto* info = plainLabel(tile.info, button);
          info->setAlignment(Qt::AlignHCenter);
          QFont f = info->font();
          f.setPixelSize(tile.infoSize + 1);
          info->setFont(f);
          info->setStyleSheet("color: #c4cad0;");
          tcol->addWidget(info);
        }
        // Presses on the icon and the texts go to the tile beneath them. The help button is not a
        // QLabel, so it still takes its own clicks.
        for (auto* child : button->findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button sizes itself by its own text; the tile's content decides here.
        button->setMinimumHeight(std::max(tile.minHeight, tcol->sizeHint().height()));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        // The loop's reference is gone by the time a button is clicked, so the handlers hold their
        // own copy of what they need.
        const AddMenuTile copy = tile;
        connect(help, &QToolButton::clicked, this, [this, copy] { openInfo(copy); });
        // The callbacks are copied to the stack because closing marks the sheet for deletion, and
        // _config goes with it; an action that runs for long must not depend on the sheet.
        connect(button, &QPushButton::clicked, this, [this, action = tile.action] {
          // The sheet goes first; the callback may open an editor of its own.
          const AddMenuConfig callbacks = _config;
          QDialog::close();
          runAddMenuAction(callbacks, action);
        });
        rowLayout->addWidget(button, tile.expand ? 1 : 0);
      }
      if (row.size() == 1 && !row.front().expand) {
        rowLayout->setStretch(0, 1);
      }
      bcol->addLayout(rowLayout);
    }
    col->addWidget(box);
  }
  col->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  // The sheet is as tall as its content, up to the whole window.
  _scroll = scroll;
  _contentHeight = content->sizeHint().height();
  // A starting height for a sheet without a parent, at most 760 for the scroll area; show() calls
  // this again with the real window height.
  fitHeight(900);
}

// With content of 500 in a window of 800 the scroll area gets 504; content of 900 is held to 660
// and scrolls. The floor of 120 wins in a tiny window: a height of 200 would otherwise leave 60.
void AddMenuBottomSheet::fitHeight(int windowHeight) {
  // As tall as the content, leaving a strip of the window above to tap.
  _scroll->setMinimumHeight(std::max(120, std::min(_contentHeight + 4, windowHeight - 140)));
}

// Searches all descendants by object name and gives null when no push button has it.
QPushButton* AddMenuBottomSheet::tile(const QString& objectName) const { return findChild<QPushButton*>(objectName); }

void AddMenuBottomSheet::openInfo(const AddMenuTile& tile) {
  auto t = AppLocalizations::current();
  auto* info = new QDialog(this);
  info->setObjectName("addMenuInfoDialog");
  info->setAttribute(Qt::WA_DeleteOnClose);
  styleEditorDialog(info);
  auto* col = new QVBoxLayout(info);
  auto* head = new QHBoxLayout;
  head->addWidget(iconLabel("info", 22, argb(editor_colours::kAccent), info));
  auto* title = plainLabel(addMenuSemanticLabel(tile.label), info);
  title->setStyleSheet("font-weight: 700;");
  head->addWidget(title, 1);
  col->addLayout(head);
  col->addWidget(plainLabel(tile.info, info));
  auto* ok = new QPushButton(qs(t->ok()), info);
  ok->setObjectName("addMenuInfoOk");
  connect(ok, &QPushButton::clicked, info, &QDialog::accept);
  col->addWidget(ok, 0, Qt::AlignRight);
  _info = info;
  QPointer<AddMenuBottomSheet> self(this);
  // _info stays set until the dialog is really destroyed, which comes after it has closed. The
  // QPointer covers the sheet's own destruction, which takes this child dialog with it.
  connect(info, &QObject::destroyed, this, [self] {
    if (self) self->_info = nullptr;
  });
  info->open();
}

// Black at alpha 140 of 255 goes over the whole dialog; the panel is a child and paints on top of
// it.
void AddMenuBottomSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 140));
}

// The panel is a direct child, so its geometry and the event position share the same coordinates.
// With the panel at y 400, a press at 420 is within the top 28 pixels and starts a drag from 420;
// a press at 440 leaves _dragFrom at -1.
void AddMenuBottomSheet::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!_panel->geometry().contains(at)) {
    reject();  // a tap above the sheet
    return;
  }
  // A press on the handle strip starts a drag down.
  _dragFrom = at.y() - _panel->y() <= 28 ? at.y() : -1;
}

void AddMenuBottomSheet::mouseMoveEvent(QMouseEvent* event) {
  // A drag that began at 420 closes the sheet from 501 on. _dragFrom is cleared first so that
  // further moves of the same drag do not reject again.
  if (_dragFrom >= 0 && event->position().toPoint().y() - _dragFrom > 80) {
    _dragFrom = -1;
    reject();
  }
}

void AddMenuBottomSheet::mouseReleaseEvent(QMouseEvent*) { _dragFrom = -1; }

// Neither Escape nor Return reaches QDialog, which would reject the sheet on the first and press a
// default button on the second. The tiles are push buttons and so are candidates for that default.
void AddMenuBottomSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  // Return confirms the field it was typed in, never the whole dialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace corvane
