/*
 * Shows the findings of a pre-show check as a sheet and reports whether the user goes on with the
 * show. The stored report and the current audio output problem are kept apart and merged only in
 * rebuild(), which redraws everything whenever either changes or a refresh starts or ends. Row
 * taps go through tapped() to a help dialog, a new check or the way out. The close button,
 * dismissals and the main button all leave through finish(), which gives the answer once.
 */
#include "app/settings/views/preflight_sheet_view.h"

#include <algorithm>
#include <exception>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/preflight_presentation.h"
#include "app/settings/views/settings_widgets.h"
#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"

namespace corvane {

namespace {
constexpr std::uint32_t kPrimary = 0xFF48ACC0;
}

// Without a parent no sheet is made and `finished` is not called, so the caller has to handle the
// null result itself.
PreShowCheckSheet* openPreShowCheckSheet(QWidget* parent, PreShowCheckDeps deps, std::function<void(bool)> finished) {
  if (!parent) return nullptr;
  return new PreShowCheckSheet(parent, std::move(deps), std::move(finished));
}

PreShowCheckSheet::PreShowCheckSheet(QWidget* parent, PreShowCheckDeps deps, std::function<void(bool)> finished)
    : SheetOverlay(parent, 0.6, false), _deps(std::move(deps)), _finished(std::move(finished)), _report(_deps.report) {
  setObjectName("preShowCheckSheet");
  auto* layout = new QVBoxLayout(panel());
  layout->setContentsMargins(0, 0, 0, 0);
  onDismissRequested = [this] { finish(false, false); };
  // Asks for the present output problem before the first draw, so that a problem older than the
  // sheet is shown too; later changes arrive as events.
  if (_deps.outputProblem) _outputProblem = _deps.outputProblem();
  // Ends with the sheet: an event never reaches a sheet that is gone.
  if (_deps.onOutputEvent) _outputEvents = _deps.onOutputEvent([this](const AudioOutputEvent& e) { outputChanged(e); });
  rebuild();
}

// Keeps at most one output problem: a `back` event clears it and any other kind replaces it. An
// event that leaves the state as it was, such as the same problem twice, returns early and spares
// a full redraw.
void PreShowCheckSheet::outputChanged(const AudioOutputEvent& event) {
  std::optional<AudioOutputEvent> problem;
  if (event.kind != AudioOutputEvent::Kind::back) problem = event;
  if (problem == _outputProblem) return;
  _outputProblem = std::move(problem);
  rebuild();
}

// The one way out. `goOn` is the answer for the caller, and `runAction` asks for the action as
// well: the main button passes true and true, a playlist finding false and true, a dismissal false
// and false.
void PreShowCheckSheet::finish(bool goOn, bool runAction) {
  if (isClosing()) return;
  // Both callbacks are taken into locals before closeSheet(), so the calls after it do not read
  // members of a sheet that is going away. The answer is given before the action runs.
  auto finished = std::move(_finished);
  auto action = _deps.onAction;
  closeSheet();
  if (finished) finished(goOn);
  if (runAction && action) action();
}

// Runs the check again. _refreshing blocks a second run while one is under way, and the rebuild()
// right after it swaps the refresh button for the busy bar.
void PreShowCheckSheet::refresh() {
  if (_refreshing || isClosing()) return;
  _refreshing = true;
  rebuild();
  // The page pointer and the callback are parameters, so they live in the coroutine frame and
  // remain usable if the sheet is destroyed during the wait.
  spawn([](QPointer<PreShowCheckSheet> self, std::function<Task<PreflightReport>()> onRefresh) -> Task<void> {
    std::exception_ptr failure;
    std::optional<PreflightReport> fresh;
    try {
      if (!onRefresh) throw std::runtime_error("no refresh callback");
      Task<PreflightReport> building = onRefresh();
      fresh = co_await std::move(building);
    } catch (...) {
      // The failure is kept instead of leaving at once, because _refreshing must be reset and the
      // button brought back first. A missing callback takes the same path.
      failure = std::current_exception();
    }
    if (self && !self->isClosing()) {
      // Moving the report out leaves `fresh` engaged, as an optional keeps its state when its
      // content is moved from, so the next test of it still means that the check succeeded.
      if (fresh) self->_report = std::move(*fresh);
      // A check again asks the output too, in case a change of it went unheard.
      if (fresh && self->_deps.outputProblem) self->_outputProblem = self->_deps.outputProblem();
      self->_refreshing = false;
      self->rebuild();
    }
    // The current report stays; the failure goes on to the application's error handler.
    if (failure) std::rethrow_exception(failure);
  }(QPointer<PreShowCheckSheet>(this), _deps.onRefresh));
}

// Works the tile out again from the item, so the decision uses the same rules as the drawn row,
// and a row that is not tappable does nothing.
void PreShowCheckSheet::tapped(const PreflightItem& item) {
  auto t = textsFrom(_deps.texts);
  const PreflightTile tile = presentPreflightItem(item, *t);
  if (!tile.tappable()) return;
  switch (tile.tap) {
    case PreflightTap::closeForPlaylist:
      // Leaves without going on, but runs the action, so the user can deal with the playlist.
      finish(false, true);
      return;
    case PreflightTap::checkAgain:
      refresh();
      return;
    case PreflightTap::visionHelp:
    case PreflightTap::modulesHelp:
    case PreflightTap::batteryHelp: {
      const PreflightHelp help = preflightHelpFor(item, _report, *t);
      auto* body = new QWidget();
      auto* column = new QVBoxLayout(body);
      column->setContentsMargins(0, 0, 0, 0);
      for (std::size_t i = 0; i < help.steps.size(); ++i) {
        auto* row = new QHBoxLayout();
        QLabel* number = plainLabel(QString::number(i + 1) + ". ", body, 14, true, argb(help.colour));
        number->setWordWrap(false);
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(plainLabel(qs(help.steps[i]), body, 14, false, QColor(255, 255, 255, 210)), 1);
        column->addLayout(row);
      }
      QPointer<PreShowCheckSheet> self(this);
      // The answer is the index of the button: 0 checks again, while 1 or no answer just leaves
      // the dialog closed.
      openButtonsDialog(this, "preflightHelpDialog", qs(help.icon), argb(help.colour), qs(help.title), body,
                        {{qs(t->reAnalyzeNow()), "helpReAnalyze", kPrimary, false}, {qs(t->ok()), "helpOk", kPrimary, true}},
                        [self](std::optional<int> answer) {
                          // The help dialog is closed before the refresh starts.
                          if (answer == 0 && self) self->refresh();
                        });
      return;
    }
    case PreflightTap::none:
      return;
  }
}

// Draws the whole content again. The old content is deleted later because a tap on one of its rows
// or on its refresh button can lead here while that widget's handler is still running.
void PreShowCheckSheet::rebuild() {
  if (isClosing()) return;
  auto t = textsFrom(_deps.texts);
  if (_content) {
    _content->hide();
    _content->deleteLater();
  }
  _content = new QWidget(panel());
  panel()->layout()->addWidget(_content);
  auto* layout = new QVBoxLayout(_content);
  layout->setContentsMargins(18, 8, 18, 14);
  layout->setSpacing(8);
  // Dragged down far enough, the sheet goes as a dismissal; a shorter drag springs back.
  auto* handle = new DragHandle(_content);
  handle->setObjectName("preflightDragHandle");
  // Adds up the movement and shrinks the sheet by the matching share of the parent's height. With
  // a height of 1000, a rest of 0.6 and 100 pixels dragged, the result is 0.6 - 0.1 = 0.5. The sum
  // stops at 0, so pulling up does not raise the sheet above its rest height, and 0.05 is the
  // lowest fraction.
  handle->onDrag = [this](int dy) {
    if (!parentWidget() || parentWidget()->height() <= 0) return;
    _dragged = std::max(0, _dragged + dy);
    setHeightFraction(std::max(0.05, _restFraction - _dragged / static_cast<double>(parentWidget()->height())));
  };
  handle->onReleased = [this] {
    if (_dragged >= kDismissDrag) return finish(false, false);
    _dragged = 0;
    setHeightFraction(_restFraction);
  };
  layout->addWidget(handle, 0, Qt::AlignHCenter);

  // The output finding is added to this copy only. _report stays as the check delivered it, so the
  // finding disappears by itself when the output comes back, and the header and rows below always
  // describe the same set.
  const PreflightReport shown = withOutputFinding(_report, _outputProblem);
  const PreflightHeader header = presentPreflightHeader(shown, *t);
  auto* headerRow = new QHBoxLayout();
  headerRow->addWidget(iconLabel(qs(header.icon), 30, argb(header.colour), _content));
  auto* titles = new QVBoxLayout();
  titles->setSpacing(0);
  titles->addWidget(plainLabel(qs(t->preShowChecklistPreflight()), _content, 17, true));
  QLabel* summary = plainLabel(qs(header.summary), _content, 13, true, argb(header.colour));
  summary->setObjectName("preflightSummary");
  titles->addWidget(summary);
  headerRow->addLayout(titles, 1);
  QPointer<PreShowCheckSheet> self(this);
  if (_refreshing) {
    auto* spinner = new QProgressBar(_content);
    spinner->setObjectName("preflightRefreshing");
    // An equal minimum and maximum of 0 makes Qt show a busy indicator, since the progress of the
    // check is not known.
    spinner->setRange(0, 0);
    spinner->setFixedSize(28, 6);
    spinner->setTextVisible(false);
    headerRow->addWidget(spinner);
  } else {
    auto* again = new QToolButton(_content);
    again->setObjectName("preflightRefresh");
    again->setIcon(materialIcon("refresh", 22, QColor(255, 255, 255, 200)));
    again->setIconSize(QSize(22, 22));
    again->setToolTip(qs(t->reAnalyze()));
    again->setAccessibleName(qs(t->reAnalyze()));
    again->setAutoRaise(true);
    headerRow->addWidget(again);
    connect(again, &QToolButton::clicked, this, [self] {
      if (self) self->refresh();
    });
  }
  auto* closeButton = new QToolButton(_content);
  closeButton->setObjectName("preflightClose");
  closeButton->setIcon(materialIcon("close", 22, QColor(255, 255, 255, 200)));
  closeButton->setIconSize(QSize(22, 22));
  closeButton->setAccessibleName(qs(t->cancel()));
  closeButton->setAutoRaise(true);
  headerRow->addWidget(closeButton);
  connect(closeButton, &QToolButton::clicked, this, [self] {
    if (self) self->finish(false, false);
  });
  layout->addLayout(headerRow);
  auto divider = [this] {
    auto* line = new QFrame(_content);
    line->setFixedHeight(1);
    line->setStyleSheet("background: rgba(255,255,255,0.1);");
    return line;
  };
  layout->addWidget(divider());

  auto* scroll = new QScrollArea(_content);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(scrollAreaStyle());
  auto* list = new QWidget();
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 6, 0);
  rows->setSpacing(4);
  int index = 0;
  for (const PreflightItem& item : shown.items()) {
    const PreflightTile tile = presentPreflightItem(item, *t);
    const std::uint32_t colour = severityColour(item.severity);
    auto* frame = new ClickableFrame(list);
    frame->setObjectName(QStringLiteral("preflightItem_%1").arg(index++));
    frame->setAccessibleName(qs(tile.title));
    // Takes away the look of a clickable row when a tap would do nothing.
    if (!tile.tappable()) frame->setCursor(Qt::ArrowCursor);
    // The tint alpha is 0x22 / 255 = 34 / 255, about 0.13; findings that are ok get no tint, so
    // the others stand out.
    const QString background = item.severity == PreflightSeverity::ok ? "transparent" : cssColour(colour, 0x22 / 255.0);
    frame->setStyleSheet(clickableFrameStyle(QStringLiteral("background: %1; border-radius: 10px;").arg(background)));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 8, 10, 8);
    row->addWidget(iconLabel(qs(severityIcon(item.severity)), 24, argb(colour), frame), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel* title = plainLabel(qs(tile.title), frame, 14, item.severity != PreflightSeverity::ok,
                               item.severity == PreflightSeverity::ok ? QColor(Qt::white) : argb(colour));
    title->setObjectName("preflightTitle");
    texts->addWidget(title);
    if (!tile.detail.empty()) {
      QLabel* detail = plainLabel(qs(tile.detail), frame, 12, false, QColor(255, 255, 255, 150));
      detail->setObjectName("preflightDetail");
      texts->addWidget(detail);
    }
    // An action label can exist without a tap behind it. It then appears as faint text, not as a
    // pill, so that it reads as advice.
    if (tile.actionLabel) {
      if (tile.tappable()) {
        auto* pill = plainLabel(qs(*tile.actionLabel) + "  →", frame, 12, true, argb(kPrimary));
        pill->setObjectName("preflightAction");
        pill->setWordWrap(false);
        pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 2px 10px;")
                                .arg(cssColour(kPrimary), cssColour(kPrimary, 0.15)));
        texts->addWidget(pill, 0, Qt::AlignLeft);
      } else {
        QLabel* faint = plainLabel("→ " + qs(*tile.actionLabel), frame, 12, false, QColor(255, 255, 255, 100));
        faint->setObjectName("preflightAction");
        texts->addWidget(faint);
      }
    }
    row->addLayout(texts, 1);
    if (tile.tappable()) {
      row->addWidget(iconLabel("chevron_right", 22, QColor(255, 255, 255, 140), frame));
      // The item is copied because `shown` ends with this method, while the click comes later.
      const PreflightItem copy = item;
      frame->onClick = [self, copy] {
        if (self) self->tapped(copy);
      };
    }
    rows->addWidget(frame);
    // `index` was already raised for this row, so it equals the number of rows added. With 3 items
    // a line follows rows 1 and 2, and 3 < 3 leaves out the one after the last.
    if (index < static_cast<int>(shown.items().size())) {
      auto* line = new QFrame(list);
      line->setFixedHeight(1);
      line->setStyleSheet("background: rgba(255,255,255,0.06);");
      rows->addWidget(line);
    }
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);
  layout->addWidget(divider());
  auto* main = new QPushButton(qs(header.mainButton), _content);
  main->setObjectName("preflightMain");
  main->setMinimumHeight(50);
  main->setCursor(Qt::PointingHandCursor);
  main->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                     " font-weight: bold; font-size: 15px; }")
                          .arg(cssColour(header.buttonColour)));
  connect(main, &QPushButton::clicked, this, [self] {
    if (self) self->finish(true, true);
  });
  layout->addWidget(main);
  // As tall as the findings need, at most 88% of the screen.
  if (parentWidget()) {
    // The wanted height is the list's own plus 190, kept between 35% and 88% of the parent. With a
    // parent of 1000, a list of 310 gives 0.5, a list of 60 gives 0.25 and is raised to 0.35, and
    // a list of 900 gives 1.09 and is cut to 0.88, where the list scrolls. The max() prevents
    // division by zero.
    const int need = 190 + list->sizeHint().height();
    // Stored because the drag handle measures from this value and springs back to it.
    _restFraction = std::clamp(need / static_cast<double>(std::max(1, parentWidget()->height())), 0.35, 0.88);
    setHeightFraction(_restFraction);
  }
}

}  // namespace corvane
