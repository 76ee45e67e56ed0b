/*
 * Draws the model's state and turns clicks, key presses and holds into calls on the model. The
 * constructor builds every widget, wires the buttons, subscribes to the model and renders its
 * first state; from then on each state the model reports goes through render, which sets the
 * widgets anew from that state alone. Cue rows pass through RemoteCueListModel, which tells the
 * list view what changed, and CueRowDelegate paints them. No click alters a widget's content
 * directly: the effect shows once the model reports a new state. Application state changes go to
 * the model too, and the destructor unsubscribes before it closes the model.
 */
#include "app/remote/views/remote_control_screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/remote/views/remote_view_kit.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/page_navigator.h"
#include "app/shell/views/theme_palette.h"

namespace corvane {

// A valid parent means the view asks for the children of a row; a flat list has none, so the
// answer must be 0.
int RemoteCueListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

// An index outside the rows gives an empty QVariant, as does a role not listed here, which leaves
// the view to its defaults.
QVariant RemoteCueListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const Row& row = _rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.label;
    case PositionRole: return row.position;
    case CurrentRole: return row.current;
    default: return {};
  }
}

// A different count resets the whole model. With the same count the rows are compared one by one:
// when the current cue goes from row 3 to row 4, only those two are replaced and announced, so the
// view keeps its scroll position and repaints little. An identical list emits nothing.
void RemoteCueListModel::setRows(std::vector<Row> rows) {
  if (rows.size() != _rows.size()) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
    return;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == _rows[i]) continue;
    _rows[i] = std::move(rows[i]);
    QModelIndex changed = index(static_cast<int>(i));
    emit dataChanged(changed, changed);
  }
}

namespace {

// One row: the position right-aligned in a fixed column, the label, and for the current
// cue orange bold text and a play mark at the end.
class CueRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The 20 pixels leave 10 above and 10 below the text. The list is set to uniform item sizes, so
  // the height must not depend on the row, which is why the index is ignored.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), option.fontMetrics.height() + 20};
  }

  // The view lends the same painter to all rows, so font, pen and brush changes are kept between
  // save and restore. The hover fill comes first, the translucent wash of the current row over it,
  // then the texts, and the focus frame last so that nothing covers it.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const bool current = index.data(RemoteCueListModel::CurrentRole).toBool();
    QColor text = option.palette.color(QPalette::Text);
    if (option.state & QStyle::State_MouseOver) painter->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));
    if (current) {
      // The wash is a copy, so the shared orange keeps its full opacity for the text and the icon.
      QColor wash = remote_colours::orange;
      wash.setAlphaF(0.14f);
      painter->fillRect(option.rect, wash);
    }
    QFont font = option.font;
    font.setBold(current);
    painter->setFont(font);
    const QColor colour = current ? remote_colours::orange : text;
    QRect area = option.rect.adjusted(12, 0, -12, 0);
    QRect position(area.left(), area.top(), 48, area.height());
    painter->setPen(current ? remote_colours::orange : remote_colours::grey);
    painter->drawText(position, Qt::AlignRight | Qt::AlignVCenter, index.data(RemoteCueListModel::PositionRole).toString());
    const int iconSide = 24;
    // For a row 400 wide starting at 0, area runs from 12 to 387 and the position column ends at
    // 59. The label then starts at 75 and is 312 wide, or 280 in the current row, where 24 pixels
    // of icon and a gap of 8 are held back at the end.
    QRect label(position.right() + 16, area.top(), area.right() - position.right() - 16 - (current ? iconSide + 8 : 0),
                area.height());
    painter->setPen(colour);
    // Measured with the font that may just have been made bold, since bold text is wider and would
    // otherwise run past the label's area.
    QString shown = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, label.width());
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (current) {
      QRectF icon(area.right() - iconSide, area.center().y() - iconSide / 2.0, iconSide, iconSide);
      paintMaterialIcon(*painter, icon, "play_arrow", remote_colours::orange);
    }
    if (option.state & QStyle::State_HasFocus) {
      painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1));
      // A one pixel pen draws the right and bottom edges just outside the rectangle given, so it
      // is shrunk by one to stay within the row.
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
  }
};

// A text cut to at most `lines` lines of `width`, the last one ending in an ellipsis.
QString elidedLines(const QString& text, const QFont& font, int width, int lines) {
  // Before the first layout a label may have no width yet; the text then goes back uncut.
  if (width <= 0) return text;
  QFontMetrics metrics(font);
  QTextLayout layout(text, font);
  layout.beginLayout();
  QStringList out;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The last line allowed takes all the remaining text, not just what the layout would put on
    // it, and elides that. With lines = 2 the first pass adds a wrapped line and the second ends
    // the loop; an ellipsis appears only if the rest is too wide.
    if (static_cast<int>(out.size()) == lines - 1) {
      out << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
      break;
    }
    out << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return out.join('\n');
}

QString filledButtonStyle(const QColor& fill, const QColor& text, const QColor& disabledFill, const QColor& disabledText,
                          int radius) {
  // The four-string arg call fills %1 to %4 in one go, leaving %5 as the lowest marker for the
  // radius. A marker added to the template must keep this order.
  return QString("QPushButton { background: %1; color: %2; border: none; border-radius: %5px; padding: 8px 16px; "
                 "font-weight: bold; } QPushButton:disabled { background: %3; color: %4; }")
      .arg(fill.name(), text.name(), disabledFill.name(), disabledText.name())
      .arg(radius);
}

// Keeps the full text apart from the cut one that QLabel holds, so each new width is cut from the
// original and a widened label gets its words back. Read fullText() for the whole cue; text() may
// contain an ellipsis and an inserted line break.
class CurrentCueLabel final : public QLabel {
 public:
  explicit CurrentCueLabel(QWidget* parent) : QLabel(parent) {
    // Plain text shows a cue name with angle brackets as it is written. Word wrap stays off
    // because elidedLines puts in the line break itself.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setObjectName("remoteCurrentCue");
    // Ignoring the width hint stops a long cue from widening the panel; the label takes what the
    // layout gives it and cuts its text to that.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  void setFullText(const QString& text) {
    _full = text;
    relayout();
  }
  const QString& fullText() const { return _full; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    relayout();
  }

 private:
  void relayout() {
    QString shown = elidedLines(_full, font(), contentsRect().width(), 2);
    // Setting a text can change the height and so bring another resize event. Skipping an equal
    // text lets that cycle end.
    if (shown != text()) setText(shown);
  }
  QString _full;
};

}  // namespace

// _options is declared before _texts, so the language is read from the member after the move. The
// loop is dereferenced for the model and must not be null.
RemoteControlScreen::RemoteControlScreen(RemoteControlOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _texts(AppLocalizations::forLanguage(_options.language)) {
  setObjectName("remoteControlScreen");
  _model = std::make_unique<RemoteControlModel>(*_options.loop, _options.client, _options.clearCredential);
  const ThemeColors& colours = AppTheme::current().colors;
  applyTheme(this, colours);
  const QPalette palette = themePalette(colours);
  const QColor text = toQColor(colours.textPrimary);
  const AppLocalizations& t = *_texts;

  QVBoxLayout* root = screenColumn(this);

  QWidget* bar = surfaceWidget(this, colours);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(8, 8, 16, 8);
  QToolButton* back = iconButton("arrow_back", qs(t.close()), text, bar, "remoteBack");
  QLabel* title = barTitle(qs(t.mirroring()), bar, "remoteTitle");
  _dot = new QLabel(bar);
  _dot->setObjectName("remoteStatusDot");
  _dot->setFixedSize(12, 12);
  _status = plainLabel({}, bar, "remoteStatus");
  barLayout->addWidget(back);
  barLayout->addWidget(title, 1);
  barLayout->addWidget(_dot);
  barLayout->addSpacing(6);
  barLayout->addWidget(_status);
  root->addWidget(bar);

  _banner = plainLabel({}, this, "remoteBanner");
  _banner->setWordWrap(true);
  _banner->setMargin(12);
  root->addWidget(_banner);

  auto* body = new QVBoxLayout();
  body->setContentsMargins(16, 12, 16, 16);
  body->setSpacing(10);
  root->addLayout(body, 1);

  _scanAnother = new QPushButton(materialIcon("qr_code_scanner", 20, Qt::white), qs(t.scanAnotherCode()), this);
  _scanAnother->setObjectName("remoteScanAnother");
  _scanAnother->setMinimumHeight(44);
  _scanAnother->setStyleSheet(filledButtonStyle(remote_colours::red, Qt::white, remote_colours::grey, Qt::white, 6));
  body->addWidget(_scanAnother);

  _strip = new QWidget(this);
  _strip->setObjectName("remoteControlStrip");
  auto* strip = new QHBoxLayout(_strip);
  strip->setContentsMargins(12, 8, 12, 8);
  _stripIcon = new QLabel(_strip);
  _stripText = plainLabel({}, _strip, "remoteControlStripText");
  QFont bold = _stripText->font();
  bold.setBold(true);
  _stripText->setFont(bold);
  strip->addWidget(_stripIcon);
  strip->addWidget(_stripText, 1);
  body->addWidget(_strip);

  QWidget* panel = surfaceWidget(this, colours, "remoteCurrentPanel");
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(16, 12, 16, 12);
  auto* top = new QHBoxLayout();
  auto* currentLabel = new CurrentCueLabel(panel);
  _current = currentLabel;
  QFont big = _current->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.8);
  _current->setFont(big);
  _current->setStyleSheet(QString("color: %1;").arg(remote_colours::orange.name()));
  _position = plainLabel({}, panel, "remotePosition");
  _position->setAlignment(Qt::AlignRight | Qt::AlignTop);
  top->addWidget(_current, 1);
  top->addWidget(_position, 0, Qt::AlignTop);
  panelLayout->addLayout(top);
  auto* nextRow = new QHBoxLayout();
  _next = plainLabel({}, panel, "remoteNext");
  // As with the current cue, a long text here must not set the panel's width.
  _next->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _playing = plainLabel(qs(t.playingRemoteControl()), panel, "remotePlaying");
  _playing->setStyleSheet(QString("color: %1; font-weight: bold;").arg(remote_colours::green.name()));
  nextRow->addWidget(_next, 1);
  nextRow->addWidget(_playing);
  panelLayout->addLayout(nextRow);
  body->addWidget(panel);

  _rows = new RemoteCueListModel(this);
  _list = new QListView(this);
  _list->setObjectName("remoteCueList");
  _list->setModel(_rows);
  // The view does not take ownership of a delegate, so the list is made its parent to have it
  // deleted along with it.
  _list->setItemDelegate(new CueRowDelegate(_list));
  _list->setUniformItemSizes(true);
  _list->setMouseTracking(true);
  // The highlighted row is the show's current cue, given by CurrentRole, and not a selection made
  // on this device.
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setFrameShape(QFrame::NoFrame);
  _list->setAccessibleName(qs(t.mirroring()));
  body->addWidget(_list, 1);
  _empty = plainLabel({}, this, "remoteEmpty");
  _empty->setAlignment(Qt::AlignCenter);
  _empty->setStyleSheet(QString("color: %1;").arg(remote_colours::grey.name()));
  // The list and this label have the same stretch, and render shows just one of them, so either
  // fills the same space.
  body->addWidget(_empty, 1);

  _feedback = plainLabel({}, this, "remoteFeedback");
  _feedback->setWordWrap(true);
  body->addWidget(_feedback);

  auto* pair = new QHBoxLayout();
  _previous = new QPushButton(materialIcon("skip_previous", 20, text), qs(t.previous()), this);
  _previous->setObjectName("remotePrevious");
  _refresh = new QPushButton(materialIcon("refresh", 20, text), qs(t.refresh()), this);
  _refresh->setObjectName("remoteRefresh");
  for (QPushButton* b : {_previous, _refresh}) {
    b->setMinimumHeight(40);
    pair->addWidget(b, 1);
  }
  body->addLayout(pair);

  _release = new QPushButton(qs(t.releaseControl()), this);
  _release->setObjectName("remoteReleaseControl");
  _release->setMinimumHeight(44);
  _takeOver = new QPushButton(qs(t.holdToTransferControl()), this);
  _takeOver->setObjectName("remoteTakeOver");
  _takeOver->setMinimumHeight(44);
  _claim = new QPushButton(qs(t.controlFromThisDevice()), this);
  _claim->setObjectName("remoteClaimControl");
  _claim->setMinimumHeight(44);
  _claim->setStyleSheet(filledButtonStyle(toQColor(colours.primary), palette.color(QPalette::HighlightedText),
                                          palette.color(QPalette::Button), remote_colours::grey, 6));
  body->addWidget(_release);
  body->addWidget(_takeOver);
  body->addWidget(_claim);

  auto* goStop = new QHBoxLayout();
  _go = new QPushButton("GO", this);
  _go->setObjectName("remoteGo");
  _stop = new QPushButton("STOP", this);
  _stop->setObjectName("remoteStop");
  QColor dimText = remote_colours::grey;
  QColor dimFill = palette.color(QPalette::Button);
  // The appended rule adds only the font size; fill, colours and the disabled look from the first
  // rule stay in force.
  _go->setStyleSheet(filledButtonStyle(remote_colours::green, Qt::white, dimFill, dimText, 8) +
                     "QPushButton { font-size: 28px; }");
  _stop->setStyleSheet(filledButtonStyle(remote_colours::red, Qt::white, dimFill, dimText, 8) +
                       "QPushButton { font-size: 28px; }");
  for (QPushButton* b : {_go, _stop}) b->setFixedHeight(80);
  goStop->addWidget(_go, 2);
  goStop->addWidget(_stop, 1);
  body->addLayout(goStop);

  connect(back, &QToolButton::clicked, this, [this] { leavePage(this); });
  connect(_scanAnother, &QPushButton::clicked, this, [this] { _model->pairAgain(); });
  connect(_previous, &QPushButton::clicked, this, [this] { _model->previous(); });
  connect(_refresh, &QPushButton::clicked, this, [this] { _model->refresh(); });
  connect(_release, &QPushButton::clicked, this, [this] { _model->releaseControl(); });
  connect(_claim, &QPushButton::clicked, this, [this] { _model->claimControl(); });
  // Taking over needs a hold, so the model is told of the press and the release separately; a
  // plain click signal would come only at the end.
  connect(_takeOver, &QPushButton::pressed, this, [this] { _model->holdPressed(); });
  connect(_takeOver, &QPushButton::released, this, [this] { _model->holdReleased(); });
  connect(_go, &QPushButton::clicked, this, [this] { _model->go(); });
  connect(_stop, &QPushButton::clicked, this, [this] { _model->stop(); });
  connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { _model->selectRow(index.row()); });
  // Activation lets the keyboard choose the focused row, as a click does with the mouse.
  connect(_list, &QListView::activated, this, [this](const QModelIndex& index) { _model->selectRow(index.row()); });
  // The cast gives null when there is no GUI application object, and the screen then goes without
  // these notices.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Back in the foreground means back from hidden or suspended: a desktop window that only
    // lost the focus keeps its session, or every switch to another window would drop it and
    // lose the commands sent while it comes back.
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) {
        if (std::exchange(_inBackground, false)) _model->appResumed();
        return;
      }
      // Each state other than active tells the model that the app left the foreground, but only
      // hidden and suspended set the flag. Active, inactive, active therefore brings no
      // appResumed, while active, inactive, hidden, active brings exactly one, as the exchange
      // clears the flag.
      if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) _inBackground = true;
      _model->appLeftForeground();
    });
  }

  // The scan button asks the model, and the page is replaced only when the model calls this hook.
  _model->onPairAgain = [this] { pairAgain(); };
  _subscription = _model->listen([this](const RemoteControlState& state) { render(state); });
  // Draws the state the model already has, without waiting for a change. It must come after all
  // widgets are made, because render uses them without null checks.
  render(_model->state());
}

// The subscription goes first, so that a state change during close() is not rendered on a screen
// being destroyed.
RemoteControlScreen::~RemoteControlScreen() {
  _subscription.cancel();
  _model->close();
}

// Without a builder the request is ignored and this screen stays.
void RemoteControlScreen::pairAgain() {
  if (!_options.pairingScreenBuilder) return;
  replacePage(this, _options.pairingScreenBuilder());
}

// Sets every state-dependent widget on each call, so no earlier state has to be known and calls
// may repeat. A new widget that depends on the state needs its values set here for both outcomes,
// or it keeps the last one.
void RemoteControlScreen::render(const RemoteControlState& s) {
  const AppLocalizations& t = *_texts;
  const bool connected = s.connected();
  QColor dot;
  // The switch has no default: a status colour added without a case would leave dot invalid, and
  // its name() gives black.
  switch (remoteStatusColour(s.connection)) {
    case RemoteStatusColour::grey: dot = remote_colours::grey; break;
    case RemoteStatusColour::amber: dot = remote_colours::amber; break;
    case RemoteStatusColour::green: dot = remote_colours::green; break;
    case RemoteStatusColour::red: dot = remote_colours::red; break;
  }
  // The radius of 6 is half the dot's fixed side of 12, which makes it a circle.
  _dot->setStyleSheet(QString("background: %1; border-radius: 6px;").arg(dot.name()));
  _status->setText(qs(remoteStatusText(s, t)));

  _banner->setVisible(!connected);
  _banner->setText(qs(remoteBannerText(s, t)));
  _banner->setStyleSheet(QString("QLabel { background: %1; color: %2; }")
                             .arg(s.needsPairing ? remote_colours::red.name() : remote_colours::amber.name(),
                                  s.needsPairing ? QString("white") : QString("black")));
  // Depends on needsPairing alone, while the banner above depends on the connection; an ordinary
  // loss of connection shows the amber banner without this button.
  _scanAnother->setVisible(s.needsPairing);

  _strip->setVisible(connected);
  // mine() is asked first, here and for the text below, so that control held by this device is not
  // shown as another's.
  QColor stripColour = s.mine() ? remote_colours::green : s.someoneInControl() ? remote_colours::orange : remote_colours::grey;
  _stripIcon->setPixmap(materialIconPixmap("shield", 20, stripColour));
  _stripText->setText(qs(s.mine()                ? t.controlOnThisDevice()
                         : s.someoneInControl() ? t.controlOnAnotherDevice()
                                                : t.mirroringOnly()));
  _stripText->setStyleSheet(QString("color: %1;").arg(stripColour.name()));

  _position->setText(qs(remotePositionText(s)));
  _position->setVisible(!s.cues.empty());
  static_cast<CurrentCueLabel*>(_current)->setFullText(qs(remoteCurrentLabel(s, t)));
  _next->setText(qs(remoteNextText(s, t)));
  _playing->setVisible(s.isPlaying);

  std::vector<RemoteCueListModel::Row> rows;
  rows.reserve(s.cues.size());
  const int current = s.currentIndex();
  for (std::size_t i = 0; i < s.cues.size(); ++i) {
    // Positions count from 1 over the whole show, while the current row is matched by its index in
    // the cues held here: with cuesOffset 40 the first row reads 41 but is current when
    // currentIndex() is 0.
    rows.push_back({QString::number(s.cuesOffset + static_cast<std::int64_t>(i) + 1), qs(remoteCueLabel(s.cues[i], t)),
                    static_cast<int>(i) == current});
  }
  _rows->setRows(std::move(rows));
  _list->setVisible(!s.cues.empty());
  _empty->setVisible(s.cues.empty());
  _empty->setText(qs(connected ? t.waitingForShow() : t.noShowData()));
  // Comes after setRows so that the index refers to the new rows. A negative index means no
  // current cue. EnsureVisible scrolls only when the row is out of view, and this runs on every
  // render, not just when the cue changes.
  if (current >= 0) _list->scrollTo(_rows->index(current), QAbstractItemView::EnsureVisible);

  std::string feedback = remoteFeedbackText(s, t);
  _feedback->setVisible(!feedback.empty());
  _feedback->setText(qs(feedback));
  // Only a rejected command is red; any other feedback with a text is green.
  _feedback->setStyleSheet(QString("color: %1;").arg(
      (s.feedback == CommandFeedback::rejected ? remote_colours::red : remote_colours::green).name()));

  _previous->setEnabled(s.canPrevious());
  _refresh->setEnabled(connected);
  // Without a connection none of the three buttons shows. While someone is in control, mine()
  // decides between release and take over; with nobody in control the claim button is offered.
  _release->setVisible(connected && s.mine());
  _takeOver->setVisible(connected && s.someoneInControl() && !s.mine());
  _claim->setVisible(connected && !s.someoneInControl());
  _takeOver->setText(qs(s.holding ? t.keepHolding() : t.holdToTransferControl()));
  // During a hold the button is filled red with white text; otherwise it is a red outline with red
  // text, so the press is visible while the hold lasts.
  _takeOver->setStyleSheet(QString("QPushButton { border: 2px solid %1; border-radius: 22px; padding: 8px 16px; "
                                   "background: %2; color: %3; font-weight: bold; }")
                               .arg(remote_colours::red.name(), s.holding ? remote_colours::red.name() : QString("transparent"),
                                    s.holding ? QString("white") : remote_colours::red.name()));
  _go->setEnabled(s.canCommand());
  _stop->setEnabled(s.canCommand());
  // Only the cursor tells whether a row can be chosen. The list stays enabled for scrolling, and
  // its clicks reach selectRow either way.
  _list->setCursor(s.canCommand() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The screen has rendered its first state by the time it is pushed, so the navigator never gets a
// blank page.
RemoteControlScreen* openRemoteControlScreen(PageNavigator& navigator, RemoteControlOptions options) {
  auto* screen = new RemoteControlScreen(std::move(options));
  navigator.push(screen);
  return screen;
}

}  // namespace corvane
