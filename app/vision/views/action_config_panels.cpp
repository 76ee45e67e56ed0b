/*
 * Builds the stop, volume and cue panels that edit a pose's action. In each, a user's choice
 * changes the panel's model, refresh() copies the model into the widgets, the model's fields are
 * written into the held action, and the listener is told last. The constructors call refresh()
 * without telling the listener, so opening a panel reports nothing. The cue panel also starts a
 * coroutine that reads the playlist once and passes the result to loaded(), which fills the list
 * without reporting a change.
 */
#include "app/vision/views/action_config_panels.h"

#include <cmath>
#include <exception>

#include <QAbstractListModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/shell/views/material_icon.h"
#include "app/storage/corvane_storage_service.h"
#include "app/vision/views/action_config_panel_kit.h"
#include "app/vision/views/vision_panel_kit.h"
#include "base/async.h"

namespace corvane {

using namespace vision_kit;

using namespace action_panel_kit;

// ===== stop =====

StopActionConfigPanel::StopActionConfigPanel(PoseAction action, PoseActionChanged onChanged, QWidget* parent)
    : QWidget(parent), _action(std::move(action)), _onChanged(std::move(onChanged)), _model(_action) {
  setObjectName(QStringLiteral("stopActionPanel"));
  ConfigContainer* frame = framePanel(this, QStringLiteral("Configuracao Stop"), QStringLiteral("stop_circle_outlined"), kRed);
  QVBoxLayout* body = frame->body();
  body->addWidget(textLabel(QStringLiteral("O que parar?"), frame, 13, true));
  QHBoxLayout* segments = nullptr;
  // The row widget goes into the body, while its layout comes back through the pointer so that the
  // chips can be added to it below.
  body->addWidget(row(frame, &segments));
  _all = new ChoiceChip(QStringLiteral("Parar Tudo"), QStringLiteral("stop_circle"), argb(kRed), frame);
  _all->setObjectName(QStringLiteral("stopAllSegment"));
  _audioOnly = new ChoiceChip(QStringLiteral("Apenas Audio"), QStringLiteral("music_off"), argb(kRed), frame);
  _audioOnly->setObjectName(QStringLiteral("stopAudioSegment"));
  segments->addWidget(_all);
  segments->addWidget(_audioOnly);
  segments->addStretch(1);
  QHBoxLayout* fadeRow = nullptr;
  body->addWidget(row(frame, &fadeRow));
  fadeRow->addWidget(iconLabel(QStringLiteral("trending_down"), 18, dimText(), frame));
  _fadeLabel = textLabel(QString(), frame, 13);
  fadeRow->addWidget(_fadeLabel);
  fadeRow->addStretch(1);
  _fade = new StepSlider(0, 10, 20, argb(kRed), true, frame);
  _fade->slider()->setObjectName(QStringLiteral("stopFadeSlider"));
  body->addWidget(_fade);
  _immediate = textLabel(QStringLiteral("  Parada imediata"), frame, 12, false, argb(kGrey));
  body->addWidget(_immediate);

  // Each handler changes the model only; the chips, label and slider follow from the refresh()
  // inside emitChange(), so the widgets hold no state of their own that has to be kept in step.
  QObject::connect(_all, &QPushButton::clicked, this, [this] {
    _model.setStopAll(true);
    emitChange();
  });
  QObject::connect(_audioOnly, &QPushButton::clicked, this, [this] {
    _model.setStopAll(false);
    emitChange();
  });
  _fade->onChanged = [this](double seconds) {
    _model.setFadeOut(seconds);
    emitChange();
  };
  // Fills in the fade label, which was created empty, and decides whether the immediate-stop note
  // is visible.
  refresh();
}

void StopActionConfigPanel::refresh() {
  _all->setChosen(_model.stopAll());
  // Both segments are driven by one flag, so exactly one of them is chosen at a time.
  _audioOnly->setChosen(!_model.stopAll());
  _fadeLabel->setText(QStringLiteral("Fade-out: ") + qs(_model.fadeText()));
  _fade->setValue(_model.fadeOut());
  _fade->setValueText(qs(_model.fadeText()));
  _immediate->setVisible(_model.showsImmediateNote());
}

void StopActionConfigPanel::emitChange() {
  refresh();
  // Applies the model to the current _action, which setAction may have replaced since the last
  // change, so newer values in fields this panel does not own are carried along.
  _action = _model.applyTo(_action);
  if (_onChanged) _onChanged(_action);  // last: it may delete this panel
}

// ===== volume =====

VolumeActionConfigPanel::VolumeActionConfigPanel(PoseAction action, PoseActionChanged onChanged, QWidget* parent)
    : QWidget(parent), _action(std::move(action)), _onChanged(std::move(onChanged)), _model(_action) {
  setObjectName(QStringLiteral("volumeActionPanel"));
  ConfigContainer* frame = framePanel(this, QStringLiteral("Configuracao Volume"), QStringLiteral("volume_up"), kTeal);
  QVBoxLayout* body = frame->body();
  body->addWidget(textLabel(QStringLiteral("A cada vez que a pose for detectada,"), frame, 13, false, dimText()));
  body->addWidget(textLabel(QStringLiteral("o volume master sera ajustado:"), frame, 13, false, dimText()));
  QHBoxLayout* cards = nullptr;
  body->addWidget(row(frame, &cards));
  _raise = new SelectCard(QStringLiteral("volume_up"), QStringLiteral("Aumentar"), QString(), argb(kGreen), frame);
  _raise->setObjectName(QStringLiteral("volumeRaiseCard"));
  _lower = new SelectCard(QStringLiteral("volume_down"), QStringLiteral("Diminuir"), QString(), argb(kRed), frame);
  _lower->setObjectName(QStringLiteral("volumeLowerCard"));
  cards->addWidget(_raise);
  cards->addWidget(_lower);
  _figure = textLabel(QString(), frame, 34, true);
  _figure->setObjectName(QStringLiteral("volumeFigure"));
  _figure->setAlignment(Qt::AlignCenter);
  body->addWidget(_figure, 0, Qt::AlignHCenter);
  body->addWidget(textLabel(QStringLiteral("por deteccao"), frame, 12, false, dimText()), 0, Qt::AlignHCenter);
  _slider = new StepSlider(VolumeActionModel::kMinMagnitude, VolumeActionModel::kMaxMagnitude, 24, argb(kGreen), true, frame);
  _slider->slider()->setObjectName(QStringLiteral("volumeSlider"));
  body->addWidget(_slider);
  QHBoxLayout* chips = nullptr;
  body->addWidget(row(frame, &chips));
  chips->setSpacing(6);
  // Chips are stored in the order of chipPercents(), and refresh() pairs the two lists by index.
  // Adding, skipping or reordering chips here would highlight the wrong one.
  for (int percent : VolumeActionModel::chipPercents()) {
    auto* chip = new ChoiceChip(QString::number(percent) + QStringLiteral("%"), QString(), argb(kGreen), frame);
    chip->setObjectName(QStringLiteral("volumeChip%1").arg(percent));
    chip->setFilledWhenChosen(true);
    chips->addWidget(chip);
    _chips.push_back(chip);
    // percent is captured by value because the loop variable is gone by the time the chip is
    // clicked.
    QObject::connect(chip, &QPushButton::clicked, this, [this, percent] {
      // The divisor is a double on purpose: 25 becomes 0.25, where an integer division would give
      // 0.
      _model.setMagnitude(percent / 100.0);
      emitChange();
    });
  }
  chips->addStretch(1);

  QObject::connect(_raise, &QPushButton::clicked, this, [this] {
    _model.raise();
    emitChange();
  });
  QObject::connect(_lower, &QPushButton::clicked, this, [this] {
    _model.lower();
    emitChange();
  });
  _slider->onChanged = [this](double magnitude) {
    // Rounds to whole hundredths, so a slider value of 0.2333 becomes 23 / 100 = 0.23 and the
    // stored magnitude matches a whole percentage.
    _model.setMagnitude(std::round(magnitude * 100) / 100);
    emitChange();
  };
  refresh();
}

void VolumeActionConfigPanel::refresh() {
  // One tone for the figure, the slider and the chips, so the direction shows everywhere: green
  // when raising, red otherwise.
  const QColor tone = argb(_model.isRaising() ? kGreen : kRed);
  _raise->setChosen(_model.isRaising());
  _lower->setChosen(_model.isLowering());
  _figure->setText(qs(_model.figureText()));
  _figure->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(css(tone)));
  _slider->setColour(tone);
  _slider->setValue(_model.sliderMagnitude());
  _slider->setValueText(QString::number(_model.magnitudePercent()) + QStringLiteral("%"));
  const auto& percents = VolumeActionModel::chipPercents();
  for (std::size_t i = 0; i < _chips.size(); ++i) {
    ChoiceChip* chip = _chips[i];
    chip->setAccent(tone);
    // A magnitude that equals none of the presets leaves every chip unchosen.
    chip->setChosen(percents[i] == _model.magnitudePercent());
  }
}

void VolumeActionConfigPanel::emitChange() {
  refresh();
  _action = _model.applyTo(_action);
  // Nothing may follow this call, since the listener is allowed to delete the panel.
  if (_onChanged) _onChanged(_action);
}

// ===== execute cue =====

class ExecuteCueConfigPanel::RowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // A full reset, for when the list itself is replaced. The view forgets its current index here,
  // which is why a mere change of highlight goes through setSelected.
  void setRows(std::vector<CueRowText> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
  }
  // Only the highlight moved: the two rows that changed.
  void setSelected(std::optional<std::int64_t> index) {
    for (std::size_t i = 0; i < _rows.size(); ++i) {
      // An empty index makes this false for every row, which clears the highlight. Moving it from
      // row 2 to row 5 sends dataChanged for those two rows and skips the rest.
      const bool selected = index && *index == static_cast<std::int64_t>(i);
      if (_rows[i].selected == selected) continue;
      _rows[i].selected = selected;
      const QModelIndex at = this->index(static_cast<int>(i));
      emit dataChanged(at, at);
    }
  }
  // Returns null for a row out of range, which also covers the -1 of an invalid index. The pointer
  // refers into _rows and is good only until the next setRows, so callers should use it at once
  // and not keep it.
  const CueRowText* rowAt(int row) const {
    return row >= 0 && row < static_cast<int>(_rows.size()) ? &_rows[static_cast<std::size_t>(row)] : nullptr;
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // The list is flat: only the invalid root index has children, as Qt's item models expect.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const CueRowText* r = rowAt(index.row());
    if (!r) return {};
    // Only the title is offered through roles, for display and for screen readers. The icon,
    // number and detail reach the delegate through rowAt.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(r->title);
    return {};
  }

 private:
  std::vector<CueRowText> _rows;
};

namespace {

// Paints one cue row by hand: icon at the left, title above detail in the middle, number at the
// right. It gets the row through a callback and not through model roles, so the highlight comes
// from the row's own selected flag and not from the view's selection.
class CueRowDelegate : public QStyledItemDelegate {
 public:
  CueRowDelegate(const std::function<const CueRowText*(int)>& rowAt, QObject* parent)
      : QStyledItemDelegate(parent), _rowAt(rowAt) {}
  // The height of 50 is also used in ExecuteCueConfigPanel::refresh() to size the list, so the two
  // must change together.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 50}; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const CueRowText* r = _rowAt(index.row());
    if (!r) return;
    // The painter is shared with the other rows, so its pen, brush, font and hints are put back by
    // the restore() at the end. A return added between the two would leak them.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor amber = argb(kAmber);
    // The inset leaves a gap between neighbouring rows and keeps the rounded border inside the
    // row's own rectangle.
    const QRectF box = QRectF(option.rect).adjusted(2, 2, -2, -2);
    if (r->selected) {
      painter->setPen(QPen(amber, 1));
      painter->setBrush(QColor(amber.red(), amber.green(), amber.blue(), 40));
      painter->drawRoundedRect(box, 8, 8);
    } else if (option.state & QStyle::State_HasFocus) {
      // The grey focus outline shows keyboard users where they are. A selected row keeps its amber
      // frame instead, even while it has the focus.
      painter->setPen(QPen(QColor(128, 128, 128, 120), 1));
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(box, 8, 8);
    }
    const QColor text = textColour();
    const QColor iconColour = r->selected ? amber : dimText();
    paintMaterialIcon(*painter, QRectF(box.left() + 8, box.center().y() - 11, 22, 22), qs(r->icon), iconColour);
    QFont numberFont = option.font;
    numberFont.setPixelSize(12);
    numberFont.setBold(r->selected);
    const QFontMetrics numberMetrics(numberFont);
    // Measured with the same font, bold or not, that draws the number later, so a selected row's
    // wider digits still fit. The extra 12 is padding.
    const int numberWidth = numberMetrics.horizontalAdvance(qs(r->number)) + 12;
    // The text starts 40 in, past the icon, and the 48 adds a gap of 8 before the number. For a
    // row 260 wide the box is 256; a number of 18 takes 30 with its padding, which leaves 256 - 48
    // - 30 = 178 for the text.
    const QRectF textBox(box.left() + 40, box.top() + 4, box.width() - 48 - numberWidth, box.height() - 8);
    QFont titleFont = option.font;
    titleFont.setPixelSize(13);
    titleFont.setBold(r->selected);
    painter->setFont(titleFont);
    painter->setPen(r->selected ? amber : text);
    const QFontMetrics titleMetrics(titleFont);
    painter->drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), textBox.height() / 2),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(qs(r->title), Qt::ElideRight, static_cast<int>(textBox.width())));
    QFont detailFont = option.font;
    detailFont.setPixelSize(11);
    painter->setFont(detailFont);
    painter->setPen(dimText());
    const QFontMetrics detailMetrics(detailFont);
    painter->drawText(QRectF(textBox.left(), textBox.center().y(), textBox.width(), textBox.height() / 2),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      detailMetrics.elidedText(qs(r->detail), Qt::ElideRight, static_cast<int>(textBox.width())));
    painter->setFont(numberFont);
    painter->setPen(r->selected ? amber : dimText());
    painter->drawText(QRectF(box.right() - numberWidth, box.top(), numberWidth - 4, box.height()),
                      Qt::AlignRight | Qt::AlignVCenter, qs(r->number));
    painter->restore();
  }

 private:
  std::function<const CueRowText*(int)> _rowAt;
};

QWidget* framedRow(QWidget* parent, const QString& icon, const QColor& tone, QLabel** textOut, const QString& text) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("framedRow"));
  box->setStyleSheet(QStringLiteral("QFrame#framedRow{background:%1;border:1px solid %2;border-radius:10px;}")
                         .arg(css(tone, 0.10), css(tone, 0.6)));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(10, 8, 10, 8);
  layout->addWidget(iconLabel(icon, 18, tone, box));
  QLabel* label = textLabel(text, box, 13, true, tone);
  label->setWordWrap(true);
  layout->addWidget(label, 1);
  // Callers with a fixed text pass null. The banner asks for the label because refresh() rewrites
  // its text.
  if (textOut) *textOut = label;
  return box;
}

}  // namespace

ExecuteCueConfigPanel::ExecuteCueConfigPanel(PoseAction action, PoseActionChanged onChanged, QWidget* parent,
                                             CueListLoader loader)
    : QWidget(parent), _action(std::move(action)), _onChanged(std::move(onChanged)), _model(_action) {
  setObjectName(QStringLiteral("executeCuePanel"));
  ConfigContainer* frame = framePanel(this, QStringLiteral("Executar Cue"), QStringLiteral("playlist_play"), kAmber);
  QVBoxLayout* body = frame->body();
  for (const QString& line : {QStringLiteral("Selecione uma cue da playlist atual."),
                              QStringLiteral("Ao detectar a pose, ela sera executada imediatamente.")}) {
    QLabel* label = textLabel(line, frame, 13, false, dimText());
    label->setWordWrap(true);
    body->addWidget(label);
  }
  _spinner = new QProgressBar(frame);
  _spinner->setObjectName(QStringLiteral("executeCueLoading"));
  // An empty range puts the bar into Qt's busy mode, since the load reports no progress.
  _spinner->setRange(0, 0);
  _spinner->setTextVisible(false);
  _spinner->setFixedSize(120, 6);
  body->addWidget(_spinner);
  _warning = framedRow(frame, QStringLiteral("warning"), argb(kOrange), nullptr, QStringLiteral("Nenhuma cue na playlist"));
  _warning->setObjectName(QStringLiteral("executeCueEmpty"));
  body->addWidget(_warning);
  _banner = framedRow(frame, QStringLiteral("check_circle"), argb(kAmber), &_bannerText, QString());
  _banner->setObjectName(QStringLiteral("executeCueBanner"));
  body->addWidget(_banner);
  _rows = new RowsModel(this);
  _list = new QListView(frame);
  _list->setObjectName(QStringLiteral("executeCueList"));
  // setModel does not take ownership; the model belongs to the panel, its parent.
  _list->setModel(_rows);
  // The view does not own its delegate either, so the list is given as its parent. The lambda
  // captures the model pointer itself, not the panel.
  _list->setItemDelegate(new CueRowDelegate([rows = _rows](int r) { return rows->rowAt(r); }, _list));
  _list->setMaximumHeight(250);
  _list->setMinimumWidth(260);
  _list->setFrameShape(QFrame::NoFrame);
  _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The view's own selection is off because the highlight lives in the row data, set by pick()
  // only after the model has accepted the choice.
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"
                                      "QScrollBar:vertical{background:transparent;width:6px;margin:0;}"
                                      "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:24px;}"
                                      "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
                                      "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
                           .arg(css(dimText(), 0.5)));
  body->addWidget(_list);
  _pickNote = textLabel(QStringLiteral("⚠ Selecione uma cue"), frame, 12, false, argb(kOrange));
  body->addWidget(_pickNote);

  QObject::connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { pick(index.row()); });
  // Lets the keyboard choose too, for example with Enter on the current row.
  QObject::connect(_list, &QListView::activated, this, [this](const QModelIndex& index) { pick(index.row()); });

  refresh();
  if (!loader) loader = [] { return CorvaneStorageService::instance().loadActivePlaylist(); };
  // Started last, when every widget that loaded() touches exists, in case the loader answers at
  // once.
  spawn(load(QPointer<ExecuteCueConfigPanel>(this), _alive.token(), std::move(loader)));
}

// Static, with all parameters by value, so the coroutine never relies on the panel while it waits.
// Keeping the loader in the frame also matters: a loader that is itself a coroutine lambda needs
// its closure alive until its task completes.
Task<void> ExecuteCueConfigPanel::load(QPointer<ExecuteCueConfigPanel> self, AliveToken alive, CueListLoader loader) {
  std::optional<std::vector<SimpleCue>> cues;
  bool failed = false;
  try {
    Task<std::optional<std::vector<SimpleCue>>> loading = loader();
    cues = co_await std::move(loading);
  } catch (...) {
    // Any exception is reduced to this flag, so a failed read reaches the panel as a state to show
    // and does not escape from the spawned task.
    failed = true;
  }
  // The panel may have closed while the list was read.
  if (!alive || !self) co_return;
  // There is no further await between the check above and this call, so the panel cannot close in
  // between on the same thread.
  self->loaded(std::move(cues), failed);
}

void ExecuteCueConfigPanel::loaded(std::optional<std::vector<SimpleCue>> cues, bool failed) {
  // Only a thrown error counts as failed. A loader that completes without a list passes its empty
  // optional on to finishLoad.
  if (failed) {
    _model.failLoad();
  } else {
    _model.finishLoad(std::move(cues));
  }
  // The rows go in before refresh(), which computes the list's height from their count.
  _rows->setRows(_model.rows());
  refresh();
}

void ExecuteCueConfigPanel::refresh() {
  _spinner->setVisible(_model.isLoading());
  _warning->setVisible(_model.showsEmptyWarning());
  _banner->setVisible(_model.showsBanner());
  _bannerText->setText(qs(_model.bannerText()));
  _list->setVisible(_model.showsList());
  if (_model.showsList()) {
    const int shown = std::min(_rows->rowCount(), 5);
    // Grows with the rows and then scrolls: 3 rows give 3 * 50 + 4 = 154, while 5 or more would
    // give 254 and are held at 250.
    _list->setFixedHeight(std::min(250, shown * 50 + 4));
  }
  _pickNote->setVisible(_model.showsPickNote());
}

void ExecuteCueConfigPanel::pick(int rowIndex) {
  // The sign is tested before the cast, which would turn -1 into a huge index. A row the model
  // refuses changes nothing and is not reported.
  if (rowIndex < 0 || !_model.select(static_cast<std::size_t>(rowIndex))) return;
  // Updates the flags in place and does not call setRows, whose reset would lose the view's
  // current row on each pick.
  _rows->setSelected(_model.selectedIndex());
  refresh();
  _action = _model.applyTo(_action);
  if (_onChanged) _onChanged(_action);
}

}  // namespace corvane
