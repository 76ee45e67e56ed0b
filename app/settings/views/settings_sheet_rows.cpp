// The settings sheet's building blocks: the section card and its rows.
#include "app/settings/views/settings_sheet_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/views/settings_sheet_style.h"
#include "app/settings/views/settings_widgets.h"
#include "app/shell/views/material_icon.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace settings_sheet {

// Builds the widgets that the settings sections are made of. buildSection lays out a collapsible
// card and lets its caller fill the body through a callback; sliderRow, switchRow and linkRow make
// the rows, the last two on top of tappableRow, which lays out their shared icon, texts and help
// button. Sliders and switches are also entered in _sliders and _switches along with their field.
// User input goes to _model: a slider writes a value, a switch by default flips its flag, and a
// section header stores whether the section is open. Object names come from the id or name passed
// in, and systemSection finds a label that way.
QToolButton* iconButton(const QString& icon, int size, const QColor& colour, const QString& tooltip,
                        const QString& objectName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setIcon(materialIcon(icon, size, colour));
  button->setIconSize(QSize(size, size));
  button->setToolTip(tooltip);
  // The button shows only an icon, so the tooltip text doubles as the name a screen reader
  // announces.
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet("QToolButton { border: none; background: transparent; padding: 4px; }"
                        " QToolButton:hover { background: rgba(255,255,255,0.08); border-radius: 14px; }");
  return button;
}

// The icon is drawn 14 pixels smaller than the box, which leaves 7 on each side: a box of 32 holds
// an icon of 18, one of 36 an icon of 22. The box must therefore be larger than 14.
QWidget* tintedIcon(const QString& icon, std::uint32_t accent, int box, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setFixedSize(box, box);
  frame->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(cssColour(accent, 0.16)));
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(iconLabel(icon, box - 14, argb(accent), frame), 0, Qt::AlignCenter);
  return frame;
}

QWidget* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet("background: rgba(255,255,255,0.08);");
  return line;
}

}  // namespace settings_sheet

using namespace settings_sheet;

// Builds a card whose header click folds and unfolds the body. The rows callback is called once,
// before this method returns, so it may capture its caller's locals by reference; onReset is kept
// for later clicks and must not.
QWidget* SettingsSheetView::buildSection(QWidget* parent, const std::string& id, const QString& title,
                                         const QString& icon, std::uint32_t accent,
                                         const std::function<void(QVBoxLayout*)>& rows, std::function<void()> onReset,
                                         const QString& resetMessage) {
  auto* card = new QFrame(parent);
  card->setObjectName(qs("settings_" + id));
  // The selector names this one card because QLabel is a QFrame too: a plain QFrame rule would
  // draw the border and background around the labels inside it as well.
  card->setStyleSheet(QStringLiteral("QFrame#settings_%1 { background: #1E1E2C; border: 1px solid %2;"
                                     " border-radius: 14px; }")
                          .arg(qs(id), cssColour(accent, 0.25)));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(4);
  auto* header = new ClickableFrame(card);
  header->setObjectName(qs("section_" + id));
  header->setAccessibleName(title);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 2, 0, 2);
  headerRow->addWidget(tintedIcon(icon, accent, 32, header));
  QLabel* titleLabel = plainLabel(title, header, 14, true);
  titleLabel->setWordWrap(false);
  headerRow->addWidget(titleLabel);
  // A section without a reset action gets no button, and its resetMessage is then unused. With
  // one, the click hands the action to confirm along with the message instead of running it
  // directly.
  if (onReset) {
    QToolButton* reset = iconButton("restore", 16, QColor(255, 255, 255, 150), title, qs("reset_" + id), header);
    headerRow->addWidget(reset);
    connect(reset, &QToolButton::clicked, this, [this, onReset, resetMessage] { confirm(resetMessage, onReset); });
  }
  headerRow->addStretch(1);
  QLabel* arrow = iconLabel("expand_more", 22, QColor(255, 255, 255, 160), header);
  headerRow->addWidget(arrow);
  layout->addWidget(header);
  auto* body = new QWidget(card);
  body->setObjectName(qs("sectionBody_" + id));
  // Constructing the layout on body makes it body's own layout, so the callback can get the parent
  // for its rows from parentWidget().
  auto* bodyRows = new QVBoxLayout(body);
  bodyRows->setContentsMargins(0, 4, 0, 4);
  bodyRows->setSpacing(4);
  rows(bodyRows);
  layout->addWidget(body);
  // The model decides the first state, and the arrow made above is redrawn to match it. The header
  // click below stores each change under the same id, so the id must stay the same for the state
  // to be found again.
  const bool expanded = _model->sectionStartsExpanded(id);
  body->setVisible(expanded);
  arrow->setPixmap(materialIconPixmap(expanded ? "expand_less" : "expand_more", 22, QColor(255, 255, 255, 160)));
  header->onClick = [this, body, arrow, id] {
    const bool open = !body->isVisible();
    body->setVisible(open);
    arrow->setPixmap(materialIconPixmap(open ? "expand_less" : "expand_more", 22, QColor(255, 255, 255, 160)));
    _model->setSectionExpanded(id, open);
  };
  return card;
}

// The title and help text are copied into the click handler when the row is built, while the
// dialog's button text is looked up at the click. The sheet is the connection's context object, so
// the handler is dropped when the sheet is destroyed.
QPushButton* SettingsSheetView::helpButton(QWidget* parent, const QString& title, const QString& help,
                                           const std::string& name) {
  auto* button = new QPushButton(parent);
  button->setObjectName(qs("help_" + name));
  button->setAccessibleName(title);
  button->setIcon(materialIcon("help_outline", 18, QColor(255, 255, 255, 140)));
  button->setIconSize(QSize(18, 18));
  button->setFixedSize(28, 28);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet("QPushButton { border: none; background: transparent; border-radius: 14px; }"
                        " QPushButton:hover { background: rgba(255,255,255,0.08); }");
  QPointer<SettingsSheetView> self(this);
  connect(button, &QPushButton::clicked, this, [self, title, help] {
    if (!self) return;
    auto t = textsFrom(self->_options.texts);
    openMessageDialog(self, "settingsHelpDialog", "info", argb(kAccent), title, help,
                      {{qs(t->gotIt()), "helpGotIt", kAccent, true}}, {});
  });
  return button;
}

// Makes a slider for a real value. QSlider knows only whole numbers, so it runs from 0 to a step
// count and the position is converted to the range min to max. The value label starts empty; it
// goes into _sliders with the range, suffix and flags needed to write its text.
QWidget* SettingsSheetView::sliderRow(QWidget* parent, SettingField field, const QString& title, const QString& help,
                                      const QString& icon, std::uint32_t accent, double min, double max, int divisions,
                                      bool percent, const std::string& suffix, bool compact, bool sensitivity,
                                      const std::string& name, const QString& subtitle) {
  auto* row = new QWidget(parent);
  row->setObjectName(qs("row_" + name));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->addWidget(tintedIcon(icon, accent, compact ? 30 : 36, row), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  auto* titleLine = new QHBoxLayout();
  QLabel* titleLabel = plainLabel(title, row, compact ? 13 : 14, true);
  titleLine->addWidget(titleLabel, 1);
  titleLine->addWidget(helpButton(row, title, help, name));
  QLabel* value = plainLabel("", row, 13, true, argb(accent));
  value->setObjectName(qs("value_" + name));
  value->setWordWrap(false);
  titleLine->addWidget(value);
  column->addLayout(titleLine);
  if (!subtitle.isEmpty()) {
    QLabel* sub = plainLabel(subtitle, row, 12, false, QColor(255, 255, 255, 150));
    sub->setObjectName(qs("subtitle_" + name));
    column->addWidget(sub);
  }
  auto* slider = new QSlider(Qt::Horizontal, row);
  slider->setObjectName(qs("slider_" + name));
  slider->setAccessibleName(title);
  // Zero divisions means a practically smooth slider of 1000 steps: over 0 to 1 each step is
  // 0.001. This also keeps the divisor in the conversion below from being zero.
  const int steps = divisions > 0 ? divisions : 1000;
  slider->setRange(0, steps);
  // The negative margin lets the handle stand out above and below the groove. At full size that is
  // 4 + 2 * 6 = 16 pixels high and 16 wide, which a radius of 8 makes round; change these numbers
  // together.
  slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: %1px; background: rgba(255,255,255,0.15);"
                                       " border-radius: 2px; }"
                                       " QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                                       " QSlider::handle:horizontal { background: %2; width: %3px; margin: -%4px 0;"
                                       " border-radius: %5px; }")
                            .arg(compact ? 3 : 4)
                            .arg(cssColour(accent))
                            .arg(compact ? 12 : 16)
                            .arg(compact ? 5 : 6)
                            .arg(compact ? 6 : 8));
  column->addWidget(slider);
  layout->addLayout(column, 1);
  // The entry holds plain pointers to the slider and label, which the row owns, so it must not be
  // used after the row is deleted.
  _sliders.push_back({field, slider, value, min, max, steps, percent, suffix, sensitivity});
  // valueChanged also fires when code moves the slider, so changes made during a refresh are not
  // written back as if the user had made them. The sum is done in doubles: with 0.4 to 1.5 in 11
  // steps, position 3 gives 0.4 + 1.1 * 3 / 11 = 0.7.
  connect(slider, &QSlider::valueChanged, this, [this, field, min, max, steps](int position) {
    if (_refreshing) return;
    _model->setReal(field, min + (max - min) * position / steps);
  });
  return row;
}

// Installs the layout on row, which must not have one yet, and returns it so that the caller can
// add its own widget at the right end, after the help button.
QHBoxLayout* SettingsSheetView::tappableRow(QWidget* row, const QString& title, const QString& subtitle,
                                            const QString& help, const QString& icon, std::uint32_t accent,
                                            const std::string& name, const QString& subtitleName) {
  row->setAccessibleName(title);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 6, 0, 6);
  layout->addWidget(tintedIcon(icon, accent, 36, row));
  auto* column = new QVBoxLayout();
  column->setSpacing(1);
  column->addWidget(plainLabel(title, row, 14, true));
  QLabel* sub = plainLabel(subtitle, row, 12, false, QColor(255, 255, 255, 150));
  if (!subtitleName.isEmpty()) sub->setObjectName(subtitleName);
  column->addWidget(sub);
  layout->addLayout(column, 1);
  layout->addWidget(helpButton(row, title, help, name));
  return layout;
}

// An empty toggle gives the default, which flips the field's flag as it stands at the click, not
// as it was when the row was built. The click changes no indicator here; the indicator is entered
// in _switches under its field.
QWidget* SettingsSheetView::switchRow(QWidget* parent, SettingField field, const QString& title,
                                      const QString& subtitle, const QString& help, const QString& icon,
                                      std::uint32_t accent, const std::string& name, std::function<void()> toggle) {
  auto* row = new ClickableFrame(parent);
  row->setObjectName(qs("row_" + name));
  QHBoxLayout* layout = tappableRow(row, title, subtitle, help, icon, accent, name, QString());
  auto* indicator = new SwitchIndicator(accent, row);
  indicator->setObjectName(qs("switch_" + name));
  layout->addWidget(indicator);
  _switches.push_back({field, indicator});
  row->onClick = toggle ? toggle : [this, field] { _model->setBool(field, !flagOf(field)); };
  return row;
}

// The subtitle gets the object name "subtitle_" plus name, so that its text can be reached after
// the row is built.
QWidget* SettingsSheetView::linkRow(QWidget* parent, const QString& title, const QString& subtitle,
                                    const QString& help, const QString& icon, std::uint32_t accent,
                                    const std::string& name, std::function<void()> tap) {
  auto* row = new ClickableFrame(parent);
  row->setObjectName(qs("link_" + name));
  QHBoxLayout* layout = tappableRow(row, title, subtitle, help, icon, accent, name, qs("subtitle_" + name));
  layout->addWidget(iconLabel("chevron_right", 22, QColor(255, 255, 255, 140), row));
  // The handler may be empty, and calling an empty std::function throws. The row then still shows,
  // but a tap does nothing.
  row->onClick = [tap] {
    if (tap) tap();
  };
  return row;
}

QWidget* SettingsSheetView::subheading(QWidget* parent, const QString& icon, const QString& text) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(2, 8, 0, 2);
  layout->setSpacing(6);
  layout->addWidget(iconLabel(icon, 14, QColor(255, 255, 255, 130), row));
  QLabel* label = plainLabel(text.toUpper(), row, 11, true, QColor(255, 255, 255, 130));
  // font() gives read access only, so the spacing is set on a copy that is then put back. Absolute
  // spacing adds 1.5 pixels between letters whatever the font size.
  QFont font = label->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  label->setFont(font);
  layout->addWidget(label, 1);
  return row;
}

}  // namespace corvane
