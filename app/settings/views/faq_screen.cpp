/*
 * Builds a page of questions and answers in one go, in the constructor: a bar with a back button,
 * a scrolling column with one card per section, and a contact box at the end. Sections start open
 * and answers closed. Folding is plain showing and hiding by click handlers that hold pointers to
 * the widgets they switch, so no separate list of open items is kept. The back button closes the
 * page through the base overlay, which also holds the closed callback.
 */
#include "app/settings/views/faq_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/views/settings_widgets.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"
#include "platform/api/preference_store.h"

namespace corvane {

namespace {
constexpr std::uint32_t kAccent = 0xFF48ACC0;
}

FaqScreen::FaqScreen(QWidget* parent, FaqDeps deps, std::function<void()> closed)
    : SheetOverlay(parent, 1.0, true, 0xFF15151C) {
  // Texts are read while the widgets are built, so the labels get the language of this moment.
  auto t = textsFrom(deps.texts);
  FaqScreen* page = this;
  page->setObjectName("faqScreen");
  auto* layout = new QVBoxLayout(page->panel());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QFrame(page->panel());
  bar->setStyleSheet("background: #1E1E2C;");
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 6, 16, 6);
  auto* back = new QToolButton(bar);
  back->setObjectName("faqBack");
  back->setIcon(materialIcon("arrow_back", 24, Qt::white));
  back->setIconSize(QSize(24, 24));
  back->setAutoRaise(true);
  back->setAccessibleName(qs(t->cancel()));
  barRow->addWidget(back);
  barRow->addWidget(iconLabel("help_outline", 24, argb(kAccent), bar));
  barRow->addWidget(plainLabel(qs(t->frequentlyAskedQuestions()), bar, 18, true), 1);
  layout->addWidget(bar);
  // A guarded pointer, so that a click does nothing once the page is gone.
  QPointer<SheetOverlay> pageRef(page);
  QObject::connect(back, &QToolButton::clicked, page, [pageRef] {
    if (pageRef) pageRef->closeSheet();
  });
  // Only stored here; nothing in the constructor runs it.
  page->onClosed = std::move(closed);

  auto* scroll = new QScrollArea(page->panel());
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(scrollAreaStyle());
  auto* list = new QWidget();
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(10);
  const auto sections = faqSections(*t, AppTheme::current().colors.warning);
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const FaqSection& section = sections[s];
    auto* card = new QFrame(list);
    // Names are numbered from 0, such as faqCard_0, and tie each card's style rule to one frame. A
    // plain QFrame rule would also box the labels inside, because QLabel is a QFrame.
    card->setObjectName(QStringLiteral("faqCard_%1").arg(s));
    card->setStyleSheet(QStringLiteral("QFrame#faqCard_%1 { background: #1E1E2C; border: 1px solid rgba(255,255,255,0.06);"
                                       " border-radius: 14px; }")
                            .arg(s));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 8, 12, 8);
    // The whole header row takes the click, not just the arrow.
    auto* header = new ClickableFrame(card);
    header->setObjectName(QStringLiteral("faqSection_%1").arg(s));
    header->setAccessibleName(qs(section.title));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 4, 0, 4);
    auto* badge = new QFrame(header);
    badge->setFixedSize(34, 34);
    badge->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 9px;")
                             .arg(cssColour(section.accent, 0.16), cssColour(section.accent, 0.55)));
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->addWidget(iconLabel(qs(section.icon), 20, argb(section.accent), badge), 0, Qt::AlignCenter);
    headerRow->addWidget(badge);
    headerRow->addWidget(plainLabel(qs(section.title), header, 15, true), 1);
    // This arrow matches the section's first state, open; the questions' arrows start with
    // expand_more, for closed.
    QLabel* arrow = iconLabel("expand_less", 22, QColor(255, 255, 255, 160), header);
    headerRow->addWidget(arrow);
    cardColumn->addWidget(header);
    // One container holds all questions of a section, so that folding it hides a single widget.
    auto* items = new QWidget(card);
    items->setObjectName(QStringLiteral("faqItems_%1").arg(s));
    auto* itemsColumn = new QVBoxLayout(items);
    itemsColumn->setContentsMargins(0, 0, 0, 4);
    for (std::size_t q = 0; q < section.items.size(); ++q) {
      auto* question = new ClickableFrame(items);
      question->setObjectName(QStringLiteral("faqQuestion_%1_%2").arg(s).arg(q));
      question->setAccessibleName(qs(section.items[q].question));
      auto* questionRow = new QHBoxLayout(question);
      questionRow->setContentsMargins(4, 6, 4, 6);
      QColor mark = argb(section.accent);
      mark.setAlphaF(0.7);
      // Kept at the top, so that the icon stays beside the first line when a question wraps.
      questionRow->addWidget(iconLabel("help_outline", 18, mark, question), 0, Qt::AlignTop);
      QLabel* text = plainLabel(qs(section.items[q].question), question, 14, false);
      QFont font = text->font();
      font.setWeight(QFont::DemiBold);
      text->setFont(font);
      questionRow->addWidget(text, 1);
      QLabel* qArrow = iconLabel("expand_more", 20, QColor(255, 255, 255, 140), question);
      questionRow->addWidget(qArrow, 0, Qt::AlignTop);
      itemsColumn->addWidget(question);
      // The answer sits below the question as a sibling, not inside it, so a click on the answer
      // does not reach the question's handler.
      auto* answer = new QFrame(items);
      answer->setObjectName(QStringLiteral("faqAnswer_%1_%2").arg(s).arg(q));
      answer->setStyleSheet(QStringLiteral("QFrame#faqAnswer_%1_%2 { background: #0F0F18; border: 1px solid"
                                           " rgba(255,255,255,0.06); border-radius: 10px; }")
                                .arg(s)
                                .arg(q));
      auto* answerColumn = new QVBoxLayout(answer);
      answerColumn->setContentsMargins(12, 10, 12, 10);
      QLabel* answerText = new QLabel(answer);
      // In rich text a line break inside an answer shows as a space.
      answerText->setTextFormat(Qt::RichText);
      // Line height 1.5 through the one markup the label offers; the text itself is escaped.
      answerText->setText(QStringLiteral("<div style='line-height:150%; color: rgba(255,255,255,0.7);'>%1</div>")
                              .arg(qs(section.items[q].answer).toHtmlEscaped()));
      answerText->setWordWrap(true);
      answerText->setStyleSheet("background: transparent; border: none; font-size: 13px;");
      answerColumn->addWidget(answerText);
      // Hidden explicitly, so that showing the page later leaves the answer closed.
      answer->hide();
      itemsColumn->addWidget(answer);
      // Both pointers are captured by value: a reference to the loop's locals would be dead by the
      // first click.
      question->onClick = [answer, qArrow] {
        // isVisible() also needs visible parents. That holds here, as a question can only be
        // clicked while its section is open.
        const bool open = !answer->isVisible();
        answer->setVisible(open);
        qArrow->setPixmap(materialIconPixmap(open ? "expand_less" : "expand_more", 20, QColor(255, 255, 255, 140)));
      };
    }
    cardColumn->addWidget(items);
    // Only the container is hidden. Each answer keeps its own state, so one that was open is open
    // again when the section is unfolded.
    header->onClick = [items, arrow] {
      const bool open = !items->isVisible();
      items->setVisible(open);
      arrow->setPixmap(materialIconPixmap(open ? "expand_less" : "expand_more", 22, QColor(255, 255, 255, 160)));
    };
    column->addWidget(card);
  }
  column->addSpacing(14);
  auto* contact = new QFrame(list);
  contact->setObjectName("faqContact");
  contact->setStyleSheet(QStringLiteral("QFrame#faqContact { background: %1; border: 1px solid %2; border-radius: 14px; }")
                             .arg(cssColour(kAccent, 0.08), cssColour(kAccent, 0.25)));
  auto* contactRow = new QHBoxLayout(contact);
  contactRow->setContentsMargins(16, 14, 16, 14);
  contactRow->addWidget(iconLabel("support_agent", 32, argb(kAccent), contact), 0, Qt::AlignTop);
  auto* contactTexts = new QVBoxLayout();
  contactTexts->addWidget(plainLabel(qs(t->didntFindYourAnswer()), contact, 15, true));
  contactTexts->addWidget(plainLabel(qs(t->writeToSupportDescribing()), contact, 13, false, QColor(255, 255, 255, 153)));
  // Without a store in the deps, the shared instance is read for the support address.
  const PreferenceStore& prefs = deps.prefs ? *deps.prefs : PreferenceStore::instance();
  QLabel* email = plainLabel(qs(supportEmail(prefs)), contact, 14, true, argb(kAccent));
  email->setObjectName("faqSupportEmail");
  // Selectable so it can be copied; it opens nothing.
  email->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  contactTexts->addWidget(email);
  contactRow->addLayout(contactTexts, 1);
  column->addWidget(contact);
  column->addSpacing(8);
  // Takes up spare height, so that short or folded cards stay at the top instead of spreading out.
  column->addStretch(1);
  // Handed over once its layout is in place, as QScrollArea asks; the scroll area then owns the
  // list.
  scroll->setWidget(list);
  layout->addWidget(scroll, 1);
}

// With no parent, the closed callback is dropped uncalled and the caller gets null, so the result
// has to be checked before use.
FaqScreen* openFaqScreen(QWidget* parent, FaqDeps deps, std::function<void()> closed) {
  if (!parent) return nullptr;
  return new FaqScreen(parent, std::move(deps), std::move(closed));
}

}  // namespace corvane
