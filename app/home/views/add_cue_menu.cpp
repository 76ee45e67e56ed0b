/*
 * Builds a sheet of coloured tiles from localized texts and turns a click into one call of a
 * function the caller supplied. The constructor lays out a header and a scrolling column of
 * sections, and its addRow helper makes the tiles and wires their two buttons. A tile click goes
 * to runAndClose, which closes the sheet before calling the function; the help button goes to
 * showInfo, which leaves the sheet open. The localized texts live only as long as show() runs, so
 * strings needed later are copied.
 */
#include "app/home/views/add_cue_menu.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

// These colours are written 0xAARRGGBB with full alpha; the fainter fills and borders of the tiles
// are derived from them when painting.
constexpr QRgb kSheetBackground = 0xFF1E1E2C;
constexpr QRgb kNeedle = 0xFF48ACC0;
constexpr QRgb kBlueAccent = 0xFF448AFF;
constexpr QRgb kRedAccent = 0xFFFF5252;
constexpr QRgb kDeepOrangeAccent = 0xFFFF6E40;
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kDeepPurpleAccent = 0xFF7C4DFF;
constexpr QRgb kTealAccent = 0xFF64FFDA;
constexpr QRgb kGold = 0xFFFFD700;
constexpr QRgb kTurnPage = 0xFF00B894;

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

// The rows below fill this struct by position, so changing the field order silently changes what
// their values mean. The object name is also the stem for the tile's children: "addMenuStop" gives
// "addMenuStopLabel" and "addMenuStopHelp".
struct TileSpec {
  const char* objectName;
  const char* icon;
  QRgb colour;
  QString label;
  QString info;
  // May be empty; the tile then only closes the sheet.
  std::function<void()> action;
  bool highlighted = false;
  // Puts the info text on the tile itself. Without it the text is still in the tooltip, the
  // accessible description and the help dialog.
  bool showInfo = false;
};

// One tile: icon, label and (when asked) the info text on a faint fill of its colour, with a
// round help button in its top-right corner.
class MenuTile final : public QPushButton {
 public:
  MenuTile(const TileSpec& spec, const QString& helpText, QWidget* parent) : QPushButton(parent), _colour(spec.colour) {
    setObjectName(spec.objectName);
    setCursor(Qt::PointingHandCursor);
    setToolTip(spec.info);
    // A label may carry a line break for the layout; "A\nB" is announced as "A B".
    setAccessibleName(QString(spec.label).replace('\n', ' '));
    setAccessibleDescription(spec.info);
    _highlighted = spec.highlighted;
    setMinimumHeight(spec.highlighted ? 96 : 84);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 12, 10, 10);
    column->setSpacing(4);
    auto* icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(materialIconPixmap(spec.icon, spec.highlighted ? 32 : 26, QColor::fromRgba(spec.colour),
                                       devicePixelRatioF()));
    column->addWidget(icon);
    auto* label = plainLabel(spec.label, this, spec.highlighted ? 14 : 12, true);
    label->setObjectName(QString(spec.objectName) + "Label");
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: white;");
    column->addWidget(label);
    if (spec.showInfo) {
      auto* info = plainLabel(spec.info, this, 11);
      info->setAlignment(Qt::AlignCenter);
      info->setStyleSheet("color: rgba(255,255,255,170);");
      column->addWidget(info);
    }
    // The labels cover much of the tile, so they let the mouse through to the button beneath. The
    // help button is created after this loop and is no label, so it keeps its own clicks.
    for (auto* child : findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The help button is in no layout: resizeEvent places it. Being created last, it lies above
    // the labels.
    _help = new QToolButton(this);
    _help->setObjectName(QString(spec.objectName) + "Help");
    _help->setToolTip(helpText);
    _help->setAccessibleName(helpText);
    _help->setAutoRaise(true);
    _help->setFixedSize(22, 22);
    _help->setIcon(materialIcon("help_outline", 16, QColor(255, 255, 255, 170)));
    _help->setIconSize(QSize(16, 16));
    _help->setStyleSheet("QToolButton { border-radius: 11px; background: rgba(0,0,0,60); }");
  }
  QToolButton* help() const { return _help; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPushButton::resizeEvent(event);
    // Keeps a 4 pixel gap to the top and right edges: in a tile 200 wide, the 22 wide button
    // starts at x = 174.
    _help->move(width() - _help->width() - 4, 4);
  }
  // The base class is not called, so the usual button frame is not drawn; the child labels supply
  // icon and text.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = QColor::fromRgba(_colour);
    // A highlighted tile keeps its stronger fill whether or not it is hovered or focused; the
    // others go from 0.10 to 0.16.
    const double fill = _highlighted ? 0.22 : (underMouse() || hasFocus() ? 0.16 : 0.10);
    p.setBrush(withAlpha(c, fill));
    p.setPen(QPen(withAlpha(c, _highlighted ? 0.9 : 0.5), _highlighted ? 2 : 1));
    // The inset of 1 leaves room for the 2 pixel pen, which extends one pixel to each side of the
    // path and would otherwise be cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
  }

 private:
  QRgb _colour;
  bool _highlighted = false;
  QToolButton* _help = nullptr;
};

// The returned box has a QVBoxLayout holding the title and subtitle. The constructor casts
// box->layout() back to that type to add tile rows below them, so another layout type here would
// break those casts.
QWidget* section(const QString& title, const QString& subtitle, QColor accent, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(6);
  auto* t = plainLabel(title, box, 13, true);
  // HexArgb keeps the alpha: white at alpha 190 becomes "#beffffff". The plain name() would drop
  // it.
  t->setStyleSheet(QString("color: %1;").arg(accent.name(QColor::HexArgb)));
  column->addWidget(t);
  auto* s = plainLabel(subtitle, box, 12);
  s->setStyleSheet("color: rgba(255,255,255,140);");
  column->addWidget(s);
  return box;
}

}  // namespace

// Without texts the current localization is used. The sheet deletes itself on closing, so the
// returned pointer must not be used after that.
AddCueMenu* AddCueMenu::show(QWidget* parent, AddMenuConfig config, std::unique_ptr<AppLocalizations> texts) {
  if (!texts) texts = AppLocalizations::current();
  auto* menu = new AddCueMenu(parent, std::move(config), *texts);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->open();
  return menu;
}

// The texts are held by show() and end when it returns. Handlers that run later must therefore use
// copies such as _okText, not this reference.
AddCueMenu::AddCueMenu(QWidget* parent, AddMenuConfig config, const AppLocalizations& t)
    : BottomSheet(parent, QColor::fromRgba(kSheetBackground)), _config(std::move(config)), _okText(qs(t.ok())) {
  setObjectName("addCueMenu");

  auto* header = new QHBoxLayout();
  auto* addIcon = new QLabel(this);
  addIcon->setPixmap(materialIconPixmap("add", 24, QColor::fromRgba(kNeedle), devicePixelRatioF()));
  header->addWidget(addIcon);
  auto* title = plainLabel(qs(t.addCue()), this, 18, true);
  title->setObjectName("addCueMenuTitle");
  title->setWordWrap(false);
  header->addWidget(title, 1);
  auto* close = new QToolButton(this);
  close->setObjectName("addMenuClose");
  close->setToolTip(qs(t.close()));
  close->setAccessibleName(qs(t.close()));
  close->setAutoRaise(true);
  close->setIcon(materialIcon("close", 22, Qt::white));
  close->setIconSize(QSize(22, 22));
  // Closing this way runs no entry of the configuration.
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  header->addWidget(close);
  body()->addLayout(header);
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setStyleSheet("color: rgba(255,255,255,40);");
  body()->addWidget(rule);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("addCueMenuScroll");
  // The content follows the width of the view, which is why the horizontal bar can stay off and
  // only the height scrolls.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(
      "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
      "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
      "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 3px; min-height: 24px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 12, 0);  // clear of the scroll bar
  column->setSpacing(12);
  const QString help = qs(t.helpAddMenu());
  const AddMenuConfig& c = _config;

  // Adds one row whose tiles share the width equally through the same stretch. It captures locals
  // by reference and so may be called only within this constructor.
  const auto addRow = [&](QVBoxLayout* into, const std::vector<TileSpec>& tiles) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    for (const auto& spec : tiles) {
      auto* tile = new MenuTile(spec, help, content);
      // The spec belongs to a temporary list that ends with the addRow call, so the click handlers
      // capture copies of the action, label and info.
      const auto action = spec.action;
      connect(tile, &QPushButton::clicked, this, [this, action] { runAndClose(action); });
      const QString label = spec.label;
      const QString info = spec.info;
      connect(tile->help(), &QToolButton::clicked, this, [this, label, info] { showInfo(label, info); });
      row->addWidget(tile, 1);
    }
    into->addLayout(row);
  };

  auto* audio = section(qs(t.audioAddMenu()), qs(t.readySoundsPhoneFiles()), QColor::fromRgba(kNeedle), content);
  // The two trailing true values set highlighted and showInfo, making this the larger tile with
  // its info text visible.
  addRow(static_cast<QVBoxLayout*>(audio->layout()),
         {{"addMenuFiles", "folder_open", kBlueAccent, qs(t.files()), qs(t.addMusicSoundEffects()), c.audioFromFiles,
           true, true}});
  column->addWidget(audio);

  auto* playback = section(qs(t.playback()), qs(t.audioAndNeedleStop()), QColor(255, 255, 255, 190), content);
  // Binds the shared command entry to one cue type. The inner function owns copies of both,
  // because it runs long after this constructor's locals are gone. An empty command is accepted
  // and does nothing.
  const auto command = [&c](CueType kind) {
    return std::function<void()>([cmd = c.command, kind] {
      if (cmd) cmd(kind);
    });
  };
  addRow(static_cast<QVBoxLayout*>(playback->layout()),
         {{"addMenuStop", "stop", kRedAccent, qs(t.stopAddMenu()), qs(t.stopsTargetAndLeaves()), command(CueType::stop)},
          {"addMenuStopPlay", "skip_next", kDeepOrangeAccent, qs(t.stopPlayAddMenu()), qs(t.stopsTargetStartsNext()),
           command(CueType::stopPlay)},
          {"addMenuPause", "pause_circle_outline", kOrange, qs(t.pausePlay()), qs(t.firstGoPausesWithout()),
           command(CueType::pause)}});
  column->addWidget(playback);

  auto* show = section(qs(t.showControl()), qs(t.navigationWaitsAndVolume()), QColor(255, 255, 255, 190), content);
  auto* showLayout = static_cast<QVBoxLayout*>(show->layout());
  addRow(showLayout, {{"addMenuRepeatAudio", "redo", kDeepPurpleAccent, qs(t.repeatAudioAddMenu()),
                       qs(t.playsAlreadyConfiguredAudio()), c.gotoCue},
                      {"addMenuVolume", "volume_up", kTealAccent, qs(t.volumeAddMenu()), qs(t.automatesMasterVolume()),
                       c.volume}});
  // The second call on the same layout puts another row in this section, giving two rows of two
  // tiles.
  addRow(showLayout, {{"addMenuActDivider", "theater_comedy", kGold, qs(t.actDividerAddMenu()),
                       qs(t.visualDividerDoesNot()), c.actDivider},
                      {"addMenuNextPlaylist", "auto_stories", kTurnPage, qs(t.nextPlaylist()),
                       qs(t.whenShowReachesThis()), c.turnPage}});
  column->addWidget(show);
  // Spare height goes below the last section instead of spreading the tiles.
  column->addStretch(1);
  scroll->setWidget(content);
  // As tall as the tiles need, within the window; beyond that the column scrolls.
  const int room = parent ? parent->window()->height() - 110 : 560;
  // With content 900 high in a window of 800, room is 690 and the minimum becomes 690, so the rest
  // scrolls. In a window of 200, room is 90 and the floor of 120 applies.
  scroll->setMinimumHeight(std::max(120, std::min(content->sizeHint().height(), room)));
  body()->addWidget(scroll, 1);
}

// The local copy makes the function independent of the sheet, whose deletion accept() schedules.
// The entry may run its own event loop and let that deletion happen, so no member may be touched
// after the call.
void AddCueMenu::runAndClose(const std::function<void()>& action) {
  // The sheet is closed first; the entry then runs on its own (it is not waited for).
  const std::function<void()> run = action;
  accept();
  if (run) run();
}

// The dialog is a child of the sheet and opens over it, so confirming it brings the operator back
// to the tiles. open() returns at once, and the dialog deletes itself when closed.
void AddCueMenu::showInfo(const QString& label, const QString& info) {
  auto* dialog = new QDialog(this);
  dialog->setObjectName("addMenuInfoDialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(label);
  QPalette p = dialog->palette();
  p.setColor(QPalette::Window, QColor::fromRgba(kSheetBackground));
  p.setColor(QPalette::WindowText, Qt::white);
  dialog->setPalette(p);
  // Together with the palette this gives the dialog the sheet's dark background, which its white
  // text needs.
  dialog->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(dialog);
  auto* head = new QHBoxLayout();
  auto* icon = new QLabel(dialog);
  icon->setPixmap(materialIconPixmap("info_outline", 22, QColor::fromRgba(kNeedle), devicePixelRatioF()));
  head->addWidget(icon);
  head->addWidget(plainLabel(label, dialog, 16, true), 1);
  column->addLayout(head);
  auto* text = plainLabel(info, dialog, 13);
  text->setObjectName("addMenuInfoText");
  text->setMinimumWidth(280);
  column->addWidget(text);
  auto* ok = new QPushButton(_okText, dialog);
  ok->setObjectName("addMenuInfoOk");
  connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(ok, 0, Qt::AlignRight);
  dialog->open();
}

}  // namespace corvane
