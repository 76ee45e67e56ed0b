/*
 * Lays a stack of onboarding pages over the parent, with a skip button, a page indicator and one
 * main button. The page index _current drives the display: showPage() checks and sets it, then
 * refresh() brings the buttons and the indicator in line with it. An event filter on the parent
 * makes the screen follow its size and rebuilds the pages when the compact form starts or stops
 * applying. Skipping and pressing the button on the last page both end in complete(), which has
 * the flag written and the owner's callback run.
 */
#include <exception>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/settings/views/help_screens_view.h"
#include "app/shell/views/corvane_branding.h"
#include "app/shell/views/material_icon.h"
#include "app/storage/onboarding_service.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"

namespace corvane {

namespace {

constexpr std::uint32_t kAccent = 0xFF48ACC0;

// The page indicator: one bar per page, the current one long and in the accent.
class PageDots final : public QWidget {
 public:
  // The height of 12 leaves 2 pixels above and below the bars, which are 8 high and drawn from y =
  // 2.
  PageDots(int count, QWidget* parent) : QWidget(parent), _count(count) { setFixedHeight(12); }
  // The index is not checked. Outside 0 to count - 1 no bar would be long, and the row would sit
  // off centre because its width is computed with one long bar.
  void setCurrent(int current) {
    _current = current;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int gap = 6;
    // One long bar, the short ones and the gaps between them. For 7 pages that is 28 + 48 + 36 =
    // 112, so in a widget 400 wide the first bar starts at x = 144. The loop has to use the same
    // widths, or the row is no longer centred.
    const int total = 28 + (_count - 1) * 8 + (_count - 1) * gap;
    double x = (width() - total) / 2.0;
    for (int i = 0; i < _count; ++i) {
      const int w = i == _current ? 28 : 8;
      p.setPen(Qt::NoPen);
      p.setBrush(i == _current ? argb(kAccent) : QColor(255, 255, 255, 61));
      p.drawRoundedRect(QRectF(x, 2, w, 8), 4, 4);
      x += w + gap;
    }
  }

 private:
  int _count;
  int _current = 0;
};

// A highlighted chip gets a thicker border in the accent, the others a thin one in their own
// colour. Dimming scales the fill, the icon and the label by 0.45: the fill goes from 0.12 to
// 0.054 and the label's alpha from 255 to 114. The border and the description keep their strength.
QWidget* chipWidget(const OnboardingChip& chip, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName("onboardingChip");
  const QString border = chip.highlighted ? QStringLiteral("2px solid %1").arg(cssColour(kAccent))
                                          : QStringLiteral("1px solid %1").arg(cssColour(chip.argb, 0.35));
  const double opacity = chip.dimmed ? 0.45 : 1.0;
  box->setStyleSheet(QStringLiteral("QFrame#onboardingChip { background: %1; border: %2; border-radius: 12px; }")
                         .arg(cssColour(chip.argb, 0.12 * opacity), border));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 8, 12, 8);
  QColor iconColour = argb(chip.argb);
  iconColour.setAlphaF(opacity);
  row->addWidget(iconLabel(qs(chip.icon), 22, iconColour, box));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  texts->addWidget(plainLabel(qs(chip.label), box, 14, true, QColor(255, 255, 255, static_cast<int>(255 * opacity))));
  // Without a description no label is added, so the chip keeps no empty second line.
  if (!chip.description.empty())
    texts->addWidget(plainLabel(qs(chip.description), box, 12, false, QColor(255, 255, 255, 150)));
  row->addLayout(texts, 1);
  return box;
}

// Builds one page in its own scroll area, so a page taller than the screen can still be read. The
// compact sizes are fixed while building; a change of mode therefore needs new pages.
QWidget* pageWidget(const OnboardingPage& page, bool compact, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(scrollAreaStyle());
  auto* outer = new QWidget();
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(24, 0, 24, 0);
  // The text column keeps a readable width; word-wrapped labels take its full width so
  // their height follows their text.
  auto* body = new QWidget(outer);
  // The body takes nearly the whole row until it reaches 720; the side stretches then share the
  // rest. With an outer width of 1000, 952 remain inside the margins and about 116 fall on each
  // side.
  body->setMaximumWidth(720);
  centre->addStretch(1);
  centre->addWidget(body, 100);
  centre->addStretch(1);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(compact ? 8 : 14);
  // Together with the stretch at the end of the column, this centres a short page vertically. On a
  // page taller than the view both shrink to nothing.
  column->addStretch(1);
  const int circle = compact ? 72 : 92;
  auto* ring = new QFrame(body);
  ring->setObjectName("onboardingIcon");
  ring->setFixedSize(circle, circle);
  // A radius of half the side turns the square into a circle: 36 for 72, 46 for 92.
  ring->setStyleSheet(QStringLiteral("QFrame#onboardingIcon { background: %1; border: 2px solid %2; border-radius: %3px; }")
                          .arg(cssColour(page.accent, 0.15), cssColour(page.accent, 0.3))
                          .arg(circle / 2));
  auto* ringLayout = new QHBoxLayout(ring);
  ringLayout->setContentsMargins(0, 0, 0, 0);
  ringLayout->addWidget(iconLabel(qs(page.icon), compact ? 36 : 46, argb(page.accent), ring), 0, Qt::AlignCenter);
  column->addWidget(ring, 0, Qt::AlignHCenter);
  // Adds to the column at once, so the order of these calls is the order on the page. The label is
  // returned for further styling, as the title needs.
  auto centred = [&](QLabel* label) {
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    return label;
  };
  QLabel* title = centred(plainLabel(qs(page.title), body, compact ? 22 : 26, true));
  title->setObjectName("onboardingTitle");
  QFont f = title->font();
  f.setWeight(QFont::ExtraBold);
  title->setFont(f);
  QColor accent = argb(page.accent);
  accent.setAlphaF(0.9);
  centred(plainLabel(qs(page.subtitle), body, compact ? 14 : 16, true, accent));
  for (const std::string& paragraph : page.paragraphs)
    centred(plainLabel(qs(paragraph), body, compact ? 14 : 15, false, QColor(255, 255, 255, 179)));
  if (!page.chips.empty()) {
    auto* chips = new QWidget(body);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    auto* chipColumn = new QVBoxLayout();
    chipColumn->setSpacing(compact ? 6 : 8);
    for (const OnboardingChip& chip : page.chips) chipColumn->addWidget(chipWidget(chip, chips));
    // The stretches of 1, 6 and 1 give the chips about three quarters of the width, in the middle.
    chipRow->addStretch(1);
    chipRow->addLayout(chipColumn, 6);
    chipRow->addStretch(1);
    column->addWidget(chips);
  }
  if (!page.buttonPicture.empty()) {
    // A label that only looks like a button; it takes no clicks. Plain text format keeps Qt from
    // reading its content as markup.
    auto* picture = new QLabel(qs(page.buttonPicture), body);
    picture->setTextFormat(Qt::PlainText);
    picture->setAlignment(Qt::AlignCenter);
    picture->setFixedSize(150, compact ? 48 : 56);
    picture->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 12px; font-weight: bold;"
                                          " font-size: 20px;")
                               .arg(cssColour(page.buttonPictureArgb)));
    column->addWidget(picture, 0, Qt::AlignHCenter);
  }
  if (!page.note.empty()) centred(plainLabel(qs(page.note), body, 12, false, QColor(255, 255, 255, 140)));
  column->addStretch(1);
  scroll->setWidget(outer);
  return scroll;
}

}  // namespace

// Without a parent no screen is made and `finished` is not run, so the caller has to go on by
// itself when it gets null.
OnboardingScreen* openOnboarding(QWidget* parent, OnboardingDeps deps, std::function<void()> finished) {
  if (!parent) return nullptr;
  return new OnboardingScreen(parent, std::move(deps), std::move(finished));
}

OnboardingScreen::OnboardingScreen(QWidget* parent, OnboardingDeps deps, std::function<void()> finished)
    : QWidget(parent), _deps(std::move(deps)), _finished(std::move(finished)) {
  setObjectName("onboardingScreen");
  // Lets the screen itself hold the keyboard focus, which the arrow keys depend on.
  setFocusPolicy(Qt::StrongFocus);
  auto t = textsFrom(_deps.texts);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 14, 20, 18);
  auto* top = new QHBoxLayout();
  top->addWidget(CorvaneBranding::logoRow(16, QColor(255, 255, 255, 179), this), 0, Qt::AlignLeft | Qt::AlignVCenter);
  top->addStretch(1);
  _skip = new QPushButton(qs(t->skip()), this);
  _skip->setObjectName("onboardingSkip");
  _skip->setFlat(true);
  _skip->setCursor(Qt::PointingHandCursor);
  _skip->setStyleSheet("QPushButton { color: rgba(255,255,255,0.75); border: none; padding: 6px 12px; font-size: 14px; }");
  // Hidden on the last page, Skip keeps its room: the top row keeps its height and the logo
  // and the page below it stay where they were.
  QSizePolicy keepRoom = _skip->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  _skip->setSizePolicy(keepRoom);
  top->addWidget(_skip);
  layout->addLayout(top);
  _pages = new QStackedWidget(this);
  layout->addWidget(_pages, 1);
  _indicator = new PageDots(kOnboardingPageCount, this);
  layout->addWidget(_indicator);
  layout->addSpacing(12);
  _next = new QPushButton(this);
  _next->setObjectName("onboardingNext");
  _next->setMinimumHeight(56);
  _next->setCursor(Qt::PointingHandCursor);
  layout->addWidget(_next);
  connect(_skip, &QPushButton::clicked, this, [this] { skip(); });
  connect(_next, &QPushButton::clicked, this, [this] { next(); });
  // No layout of the parent places this screen, so watching the parent's resize events is what
  // keeps it covering the whole area.
  parent->installEventFilter(this);
  setGeometry(parent->rect());
  // The compact flag has to be known before buildPages(), which builds every page with it.
  // refresh() follows, since the main button has no text or style until then.
  _compact = onboardingCompact(parent->height());
  buildPages();
  refresh();
  raise();
  show();
  // Focus goes to the screen and not to a button, so the arrow keys change pages from the start.
  setFocus();
}

// Also used to replace existing pages. The stack's removeWidget() does not delete a page, so each
// is scheduled for deletion here. The list from onboardingPages() has to match
// kOnboardingPageCount, which the range check, the last-page test and the indicator rely on.
void OnboardingScreen::buildPages() {
  auto t = textsFrom(_deps.texts);
  while (_pages->count() > 0) {
    QWidget* old = _pages->widget(0);
    _pages->removeWidget(old);
    old->deleteLater();
  }
  for (const OnboardingPage& page : onboardingPages(*t)) _pages->addWidget(pageWidget(page, _compact, _pages));
  // The refilled stack would start at its first page; this returns the reader to the page shown
  // before.
  _pages->setCurrentIndex(_current);
}

bool OnboardingScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    const bool compact = onboardingCompact(parentWidget()->height());
    // Pages are rebuilt only when the mode changes, so an ordinary resize keeps them and their
    // scroll positions.
    if (compact != _compact) {
      _compact = compact;
      buildPages();
    }
  }
  // The event is passed on, so the parent still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

void OnboardingScreen::keyPressEvent(QKeyEvent* event) {
  // The keyboard form of the swipe between pages.
  if (event->key() == Qt::Key_Right) {
    // On the last page this does nothing: showPage() refuses the index, and the key does not
    // finish the onboarding as the button would.
    showPage(_current + 1);
  } else if (event->key() == Qt::Key_Left) {
    showPage(_current - 1);
  } else {
    QWidget::keyPressEvent(event);
  }
}

// The opaque fill hides the parent's content behind the screen.
void OnboardingScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x0F, 0x0F, 0x18));
}

// An index out of range is ignored, not clamped, so the arrow keys can pass one step beyond either
// end without a check of their own.
void OnboardingScreen::showPage(int index) {
  if (index < 0 || index >= kOnboardingPageCount) return;
  _current = index;
  _pages->setCurrentIndex(index);
  refresh();
}

// Has to run after each change of _current. The last page hides Skip and gives the main button the
// start text and another colour.
void OnboardingScreen::refresh() {
  auto t = textsFrom(_deps.texts);
  const bool last = _current == kOnboardingPageCount - 1;
  _skip->setVisible(!last);
  _next->setText(qs(last ? t->start() : t->nextOnboarding()));
  _next->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 14px;"
                                      " font-weight: bold; font-size: 16px; }")
                           .arg(cssColour(last ? 0xFFE85D4B : kAccent)));
  // The member is declared as a plain QWidget because PageDots is known only in this source file.
  // The cast holds as long as the constructor puts a PageDots there.
  static_cast<PageDots*>(_indicator)->setCurrent(_current);
}

void OnboardingScreen::next() {
  if (_current < kOnboardingPageCount - 1)
    showPage(_current + 1);
  else
    complete();
}

// Leaving early is recorded exactly like reaching the end.
void OnboardingScreen::skip() {
  complete();
}

void OnboardingScreen::complete() {
  // The screen stays up after completion, so its buttons can be pressed again. The flag is not
  // reset here, which keeps a second press from writing and finishing twice.
  if (_completing) return;
  _completing = true;
  OnboardingService* service = _deps.service ? _deps.service : &OnboardingService::instance();
  // The service pointer is captured by value because the local ends with this call. The last
  // argument returns the callback when asked, so _finished is read at that moment and not copied
  // in advance.
  writeFlagThenFinish(this, [service] { return service->markOnboardingCompleted(); }, [this] { return _finished; });
}

}  // namespace corvane
