/*
 * Runs the modal editor of a stop, pause or stop-and-play cell around a model that holds the
 * edited state. A control's handler writes the user's change into the model, and render() then
 * rewrites the widgets from it; typing in the title is the exception and only updates the model.
 * Because render() sets the same controls that report changes, it blocks their signals while
 * writing, or it would call itself. Saving asks the model for a result: with one the dialog
 * finishes and answers its caller, without one it stays open and shows a notice for two seconds.
 */
#include "app/editors/views/playback_command_editor_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "app/editors/editor_numbers.h"
#include "app/editors/views/editor_style.h"
#include "app/editors/views/target_row_delegate.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/page_wheel.h"
#include "app/texts/app_localizations.h"

namespace corvane {

using namespace editor_style;

// The dialog deletes itself through finish(), so the returned pointer is good only until the event
// loop has handled that deletion; hold it in a QPointer to keep it longer.
PlaybackCommandEditorDialog* PlaybackCommandEditorDialog::show(QWidget* parent, std::vector<SimpleCue> playlist,
                                                               std::map<std::string, std::string> titlesById,
                                                               const SimpleCue& cue, Completion done) {
  auto* dialog = new PlaybackCommandEditorDialog(
      parent, PlaybackCommandEditorModel(std::move(playlist), std::move(titlesById), cue), std::move(done));
  dialog->open();
  return dialog;
}

PlaybackCommandEditorDialog::PlaybackCommandEditorDialog(QWidget* parent, PlaybackCommandEditorModel model,
                                                         Completion done)
    : CueEditorDialog(parent, "playbackCommandEditorDialog", std::move(done)), _model(std::move(model)) {
  // build() must come first: render() uses the widget pointers without checking them, and they are
  // null until build() has run.
  build();
  render();
}

void PlaybackCommandEditorDialog::build() {
  auto t = AppLocalizations::current();
  resizeToFit(this, 560, 640);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 12, 16, 12);
  // The header, the notice and the buttons are added to the outer layout, not to the scrolled
  // content, so they stay in view however far the page is scrolled.
  auto* header = new QHBoxLayout;
  _titleIcon = new QLabel(this);
  _titleIcon->setFixedSize(26, 26);
  header->addWidget(_titleIcon);
  _heading = plainLabel("", this, false);
  _heading->setStyleSheet("font-size: 16px; font-weight: 700;");
  header->addWidget(_heading, 1);
  outer->addLayout(header);

  auto* scroll = new QScrollArea(this);
  scrollPageOverUnfocusedControls(scroll);
  // The content follows the width of the scroll area, which lets its labels wrap. With the
  // horizontal bar off, anything that cannot shrink to that width would be cut off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setObjectName("editorContent");
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 8, 0);
  col->setSpacing(8);

  auto* chips = new QHBoxLayout;
  // These names pair with kPlaybackKinds by index, and render() walks the same array, so a change
  // of order or count there has to be made here and in the size of _kinds too.
  const char* names[] = {"kindChipStop", "kindChipStopPlay", "kindChipPause"};
  for (int i = 0; i < 3; ++i) {
    const CueType kind = kPlaybackKinds[i];
    const auto cfg = playbackTypeConfig(kind, *t);
    _kinds[i] = new QPushButton(materialIcon(qs(cfg.icon), 18, argb(cfg.colour)), qs(cfg.label), content);
    _kinds[i]->setObjectName(names[i]);
    _kinds[i]->setCheckable(true);
    // clicked comes from the user and not from setChecked(), so render() can set the chips freely.
    // Clicking the chosen chip first unchecks it, as no button group holds it; render() then
    // checks it again from the model.
    connect(_kinds[i], &QPushButton::clicked, this, [this, kind] {
      _model.setKind(kind);
      render();
    });
    chips->addWidget(_kinds[i]);
  }
  chips->addStretch(1);
  col->addLayout(chips);

  _stopPlayBox = new QWidget(content);
  auto* spCol = new QVBoxLayout(_stopPlayBox);
  spCol->setContentsMargins(0, 0, 0, 0);
  spCol->addWidget(infoBox(t->stopsSelectedTargetsAnd(), argb(editor_colours::kDeepOrange), _stopPlayBox));
  auto* exitRow = new QHBoxLayout;
  auto* exitText = new QVBoxLayout;
  exitText->addWidget(plainLabel("Trocar no fim do loop", _stopPlayBox));
  auto* exitSub = plainLabel("Mantém o áudio em loop até a volta terminar e só então inicia a próxima célula.", _stopPlayBox);
  exitSub->setProperty("role", "hint");
  exitText->addWidget(exitSub);
  exitRow->addLayout(exitText, 1);
  _loopExit = new QCheckBox(_stopPlayBox);
  _loopExit->setObjectName("loopExitSwitch");
  _loopExit->setProperty("role", "switch");
  _loopExit->setAccessibleName("Trocar no fim do loop");
  // toggled also fires on setChecked(), unlike clicked, which is why render() blocks this box
  // while it writes to it.
  connect(_loopExit, &QCheckBox::toggled, this, [this](bool on) {
    _model.setLoopExit(on);
    render();
  });
  exitRow->addWidget(_loopExit);
  spCol->addLayout(exitRow);
  col->addWidget(_stopPlayBox);

  _pauseBox = infoBox("⏸️ " + t->firstGoPausesTarget(), argb(editor_colours::kOrange), content);
  col->addWidget(_pauseBox);

  col->addWidget(sectionTitleLabel(t->title(), content));
  _title = new QLineEdit(content);
  _title->setObjectName("titleField");
  _title->setAccessibleName(qs(t->title()));
  // textEdited fires for typing but not for setText(), so filling the field from the model does
  // not come back here.
  connect(_title, &QLineEdit::textEdited, this, [this](const QString& text) { _model.setTitle(us(text)); });
  col->addWidget(_title);

  _scopeHeading = plainLabel("", content);
  _scopeHeading->setStyleSheet("font-weight: 700;");
  col->addWidget(_scopeHeading);
  _scopeDescription = plainLabel("", content);
  _scopeDescription->setProperty("role", "hint");
  col->addWidget(_scopeDescription);

  _modeRow = new QWidget(content);
  auto* modes = new QHBoxLayout(_modeRow);
  modes->setContentsMargins(0, 0, 0, 0);
  // Created without text or icon, because both depend on the chosen kind and are filled in by
  // render().
  _modeAll = new QPushButton(_modeRow);
  _modeAll->setObjectName("modeAll");
  _modeAll->setCheckable(true);
  _modeSpecific = new QPushButton(materialIcon("checklist", 18, QColor(0xe6, 0xea, 0xee)), qs(t->specificCells()), _modeRow);
  _modeSpecific->setObjectName("modeSpecific");
  _modeSpecific->setCheckable(true);
  connect(_modeAll, &QPushButton::clicked, this, [this] {
    _model.setMode(PlaybackTargetMode::all);
    render();
  });
  connect(_modeSpecific, &QPushButton::clicked, this, [this] {
    _model.setMode(PlaybackTargetMode::specific);
    render();
  });
  modes->addWidget(_modeAll, 1);
  modes->addWidget(_modeSpecific, 1);
  col->addWidget(_modeRow);

  _targets = new QListWidget(content);
  _targets->setObjectName("targetList");
  _targets->setAccessibleName(qs(t->specificCells()));
  _targets->setMaximumHeight(200);
  _targets->setMouseTracking(true);
  _targets->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // setItemDelegate() does not take ownership; the list as parent is what deletes the delegate.
  _rows = new TargetRowDelegate(_targets);
  _targets->setItemDelegate(_rows);
  // The cell is found by the id stored in the item, not by its row number, so the handler does not
  // depend on the order of the list.
  connect(_targets, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    _model.setTargetChecked(us(item->data(Qt::UserRole).toString()), item->checkState() == Qt::Checked);
    // render() may clear the list, which would delete the item whose change is still being
    // reported. The zero timer puts it off until this signal has returned, and with the dialog as
    // context it is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { render(); });
  });
  col->addWidget(_targets);
  _noCandidates = infoBox(t->noCellsAvailableFor(), QColor(0x9a, 0xa4, 0xae), content);
  _noCandidates->setObjectName("noCandidatesBox");
  col->addWidget(_noCandidates);
  _selectedCount = plainLabel("", content);
  _selectedCount->setObjectName("selectedCount");
  col->addWidget(_selectedCount);

  _fadeOutBox = new QWidget(content);
  auto* fo = new QHBoxLayout(_fadeOutBox);
  fo->setContentsMargins(0, 0, 0, 0);
  _fadeOutLabel = plainLabel("", _fadeOutBox, false);
  _fadeOutLabel->setObjectName("fadeOutLabel");
  _fadeOutLabel->setMinimumWidth(170);
  fo->addWidget(_fadeOutLabel);
  _fadeOut = new QSlider(Qt::Horizontal, _fadeOutBox);
  _fadeOut->setObjectName("fadeOutSlider");
  _fadeOut->setAccessibleName("Fade-out");
  // The slider counts half seconds: 0 to 20 steps are 0 to 10 s, so step 7 stores 3.5 s. The
  // fade-in slider below uses the same scale, and render() multiplies by 2 to get back to steps.
  _fadeOut->setRange(0, 20);
  connect(_fadeOut, &QSlider::valueChanged, this, [this](int steps) {
    _model.setFadeOut(steps * 0.5);
    render();
  });
  fo->addWidget(_fadeOut, 1);
  col->addWidget(_fadeOutBox);

  _fadeInBox = new QWidget(content);
  auto* fiCol = new QVBoxLayout(_fadeInBox);
  fiCol->setContentsMargins(0, 0, 0, 0);
  auto* fi = new QHBoxLayout;
  _fadeInLabel = plainLabel("", _fadeInBox, false);
  _fadeInLabel->setObjectName("fadeInLabel");
  _fadeInLabel->setMinimumWidth(170);
  fi->addWidget(_fadeInLabel);
  _fadeIn = new QSlider(Qt::Horizontal, _fadeInBox);
  _fadeIn->setObjectName("fadeInSlider");
  _fadeIn->setAccessibleName("Fade-in");
  _fadeIn->setRange(0, 20);
  connect(_fadeIn, &QSlider::valueChanged, this, [this](int steps) {
    _model.setFadeIn(steps * 0.5);
    render();
  });
  fi->addWidget(_fadeIn, 1);
  fiCol->addLayout(fi);
  auto* note = plainLabel(t->overridesFadeInConfigured(), _fadeInBox);
  note->setProperty("role", "hint");
  fiCol->addWidget(note);
  col->addWidget(_fadeInBox);

  _hint = plainLabel("", content);
  _hint->setObjectName("hintLabel");
  _hint->setProperty("role", "hint");
  col->addWidget(_hint);
  col->addStretch(1);
  // Qt wants the layout installed on the content before setWidget(), otherwise the content would
  // not be visible. The scroll area owns it from here on.
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  _notice = plainLabel("", this);
  _notice->setObjectName("noticeLabel");
  _notice->hide();
  outer->addWidget(_notice);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  _cancel = new QPushButton(qs(t->cancel()), this);
  _cancel->setObjectName("cancelButton");
  _save = new QPushButton(qs(t->save()), this);
  _save->setObjectName("saveButton");
  connect(_cancel, &QPushButton::clicked, this, &PlaybackCommandEditorDialog::pressCancel);
  connect(_save, &QPushButton::clicked, this, &PlaybackCommandEditorDialog::pressSave);
  buttons->addWidget(_cancel);
  buttons->addWidget(_save);
  outer->addLayout(buttons);
}

// Brings each control in line with the model, whatever changed, so handlers need not know what
// depends on what. The check for finished() matters for the render queued by a ticked row, which
// can still arrive between finish() and the deletion of the dialog.
void PlaybackCommandEditorDialog::render() {
  if (finished()) return;
  auto t = AppLocalizations::current();
  // Done before anything is read, so the candidates, the count and the hint below all reflect the
  // same pruned choice.
  _model.pruneChosen();
  const auto cfg = playbackTypeConfig(_model.kind(), *t);
  const QColor colour = argb(cfg.colour);
  setIcon(_titleIcon, qs(cfg.icon), 26, colour);
  _heading->setText(qs(t->configure(cfg.label)));
  for (int i = 0; i < 3; ++i) {
    const bool on = kPlaybackKinds[i] == _model.kind();
    _kinds[i]->setChecked(on);
    const auto kc = playbackTypeConfig(kPlaybackKinds[i], *t);
    QColor fill = argb(kc.colour);
    fill.setAlpha(60);
    // A faint fill keeps the kind's icon, in the same colour, readable on the chosen chip.
    _kinds[i]->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %2; }")
                                      .arg(fill.name(QColor::HexArgb), argb(kc.colour).name())
                                : QString());
  }
  const bool stopPlay = _model.kind() == CueType::stopPlay;
  _stopPlayBox->setVisible(stopPlay);
  {
    // Without the blocker setChecked() would emit toggled, whose handler writes the model and
    // calls render() again from inside itself.
    const QSignalBlocker block(_loopExit);
    _loopExit->setChecked(_model.loopExit());
  }
  _pauseBox->setVisible(_model.kind() == CueType::pause);
  // setText() moves the cursor to the end, so the field is written only when the model holds a
  // different title. During normal typing both agree and the cursor stays put.
  if (_title->text() != qs(_model.title())) {
    const QSignalBlocker block(_title);
    _title->setText(qs(_model.title()));
  }
  _scopeHeading->setText(qs(cfg.heading));
  _scopeDescription->setText(qs(cfg.description));
  _modeRow->setVisible(_model.modeChoiceShown());
  _modeAll->setText(qs(cfg.allLabel));
  _modeAll->setIcon(materialIcon(qs(cfg.allIcon), 18, QColor(0xe6, 0xea, 0xee)));
  // The two mode buttons are checkable on their own; setting one to the opposite of the other here
  // makes them act as a pair.
  const bool all = _model.mode() == PlaybackTargetMode::all;
  _modeAll->setChecked(all);
  _modeSpecific->setChecked(!all);
  const QString tint = QStringLiteral("QPushButton:checked { background: %1; color: #101418; border-color: %1; }").arg(colour.name());
  _modeAll->setStyleSheet(tint);
  _modeSpecific->setStyleSheet(tint);

  _rows->setAccent(colour);
  const bool specific = !all;
  // One snapshot of the candidates drives both the list and the box that stands in for it: in
  // specific mode one of the two shows, depending on whether there are rows, and in the other mode
  // neither does.
  const auto rows = _model.candidates(*t);
  showTargets(rows);
  _targets->setVisible(specific && !rows.empty());
  _noCandidates->setVisible(specific && rows.empty());
  const auto chosen = static_cast<std::int64_t>(_model.chosenIds().size());
  _selectedCount->setVisible(specific && chosen > 0);
  _selectedCount->setText(qs(t->cellsSelected(chosen)));
  _selectedCount->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));

  _fadeOutBox->setVisible(_model.fadeOutShown());
  _fadeOutLabel->setText(qs("Fade-out (stop): " + formatOneDecimal(_model.fadeOut()) + "s"));
  {
    const QSignalBlocker block(_fadeOut);
    // A stored fade need not lie on a half second: 1.3 s gives 2.6 and puts the handle on step 3,
    // while the label still shows 1.3. The blocker keeps that step from being written back to the
    // model as 1.5 s.
    _fadeOut->setValue(static_cast<int>(roundHalfAway(_model.fadeOut() * 2)));
  }
  _fadeInBox->setVisible(_model.fadeInShown());
  _fadeInLabel->setText(qs(t->fadeInNext(formatOneDecimal(_model.fadeIn()))));
  {
    const QSignalBlocker block(_fadeIn);
    _fadeIn->setValue(static_cast<int>(roundHalfAway(_model.fadeIn() * 2)));
  }
  _hint->setText(qs(_model.hint(*t)));
  _save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; border-color: %1; }")
                           .arg(colour.name()));
}

// Compares the ids in the list with the new rows one by one, rebuilds the items only if they
// differ, then refreshes text, kind and tick of each row. Order counts: a, b against b, a is a
// different list and is rebuilt.
void PlaybackCommandEditorDialog::showTargets(const std::vector<PlaybackCandidate>& rows) {
  // itemChanged reports any change of an item's data, not just a tick by the user. Unblocked,
  // filling the rows would write to the model and queue further renders.
  const QSignalBlocker block(_targets);
  bool sameRows = _targets->count() == static_cast<int>(rows.size());
  for (int i = 0; sameRows && i < _targets->count(); ++i) {
    sameRows = _targets->item(i)->data(Qt::UserRole).toString() == qs(rows[static_cast<std::size_t>(i)].id);
  }
  // The same cells again (a row ticked, a fade moved): the rows are updated in place, so the keyboard's
  // current row and the scroll position stay where the operator left them.
  if (!sameRows) {
    // The id is copied before clear() deletes the items; the row with that id, if it is still
    // there, becomes current again.
    const QString current = _targets->currentItem() ? _targets->currentItem()->data(Qt::UserRole).toString() : QString();
    _targets->clear();
    for (const auto& row : rows) {
      // Passing the list to the constructor already appends the item, so no addItem() is needed.
      auto* item = new QListWidgetItem(_targets);
      item->setData(Qt::UserRole, qs(row.id));
      // Leaving out ItemIsSelectable keeps the tick as the only mark of a chosen cell; a row can
      // still be the current one for the keyboard.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      if (item->data(Qt::UserRole).toString() == current) _targets->setCurrentItem(item);
    }
  }
  // At this point the list holds exactly one item per row in the same order, so both can share the
  // index.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* item = _targets->item(static_cast<int>(i));
    item->setText(qs(rows[i].title));
    item->setData(TargetRowDelegate::kKindRole, qs(rows[i].kind));
    item->setData(Qt::AccessibleTextRole, qs(rows[i].title + ", " + rows[i].kind));
    item->setCheckState(rows[i].chosen ? Qt::Checked : Qt::Unchecked);
  }
  // Setting an item to the value it already has triggers no repaint, so after a change of accent
  // alone the rows need this explicit one.
  _targets->viewport()->update();
}

void PlaybackCommandEditorDialog::pressSave() {
  if (finished()) return;
  auto t = AppLocalizations::current();
  // An empty result means the model refused to save; the dialog then stays open with the user's
  // entries untouched.
  auto result = _model.save(*t);
  if (!result) {
    const auto cfg = playbackTypeConfig(_model.kind(), *t);
    _notice->setText(qs("⚠️ " + t->selectAtLeastOne()));
    _notice->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 8px; border-radius: 6px;")
                               .arg(argb(cfg.colour).name()));
    _notice->show();
    // The timer may outlive the label, so the lambda holds a pointer that turns null when the
    // label is deleted.
    QPointer<QLabel> notice(_notice);
    QTimer::singleShot(2000, this, [notice] {
      if (notice) notice->hide();
    });
    return;
  }
  finish(std::move(result));
}

void PlaybackCommandEditorDialog::pressCancel() { finish(std::nullopt); }

}  // namespace corvane
