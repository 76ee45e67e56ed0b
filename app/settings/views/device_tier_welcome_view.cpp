/*
 * Builds a welcome dialog with the device's memory, the number of sounds it can play at once and,
 * on a low tier, a warning about fast sequences. The device facts and the preference store decide
 * whether there is anything to show. The done callback follows in either case: at once when no
 * dialog is built, else from the dialog's result callback.
 */
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/views/help_screens_view.h"
#include "app/settings/views/settings_widgets.h"
#include "app/shell/app_theme.h"
#include "app/texts/app_localizations.h"
#include "platform/api/preference_store.h"

namespace corvane {

void showDeviceTierWelcomeIfNeeded(QWidget* parent, const DeviceTierFacts& facts, PreferenceStore& prefs,
                                   TextsSource texts, std::function<void()> done) {
  // Asked before the parent is looked at, so this call happens even when the parent is null.
  const std::optional<DeviceTierWelcome> welcome = takeDeviceTierWelcome(facts, prefs);
  if (!welcome || !parent) {
    // A caller that waits to go on is not held up when there is no dialog.
    if (done) done();
    return;
  }
  auto t = textsFrom(texts);
  const ThemeColors colors = AppTheme::current().colors;
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(plainLabel(qs(t->weDetectedMbOf(welcome->memoryMb)), body, 14, false, argb(colors.textPrimary)));
  // Captures by reference, so it must not be kept beyond this function. A highlighted row turns
  // both its icon and its value red.
  auto infoRow = [&](const QString& icon, const QString& label, const QString& value, bool highlight) {
    auto* row = new QHBoxLayout();
    const QColor accent = highlight ? QColor(0xFF, 0x52, 0x52) : argb(colors.primary);
    row->addWidget(iconLabel(icon, 18, accent, body));
    row->addWidget(plainLabel(label, body, 14, false, argb(colors.textPrimary)), 1);
    QLabel* v = plainLabel(value, body, 14, true, highlight ? accent : argb(colors.textPrimary));
    // The value stays on one line, while the label takes the remaining width.
    v->setWordWrap(false);
    row->addWidget(v);
    column->addLayout(row);
  };
  infoRow("volume_up", qs(t->simultaneousSounds()), qs(t->upTo(welcome->maxPlayers)), false);
  if (welcome->lowTier) infoRow("flash_on", qs(t->fastGoSequences()), qs(t->maySlowDown()), true);
  auto* note = new QFrame(body);
  note->setObjectName("deviceTierNote");
  note->setStyleSheet(QStringLiteral("QFrame#deviceTierNote { background: %1; border-radius: 10px; }")
                          .arg(cssColour(colors.surface)));
  auto* noteColumn = new QVBoxLayout(note);
  QLabel* noteText = plainLabel(qs(t->ifYouNoticeGlitches(welcome->maxPlayers)), note, 13, false,
                                argb(colors.textPrimary));
  QFont italic = noteText->font();
  italic.setItalic(true);
  noteText->setFont(italic);
  noteColumn->addWidget(noteText);
  column->addWidget(note);
  body->setMaximumWidth(480);
  // The answer itself is ignored, so whatever result the dialog reports runs done. The closure
  // holds its own copy, as the parameter ends with this function.
  QDialog* dialog = openButtonsDialog(parent, "deviceTierDialog", "smartphone", argb(colors.primary),
                                      qs(t->performanceSettingsForYour()), body,
                                      {{qs(t->gotIt()), "deviceTierGotIt", colors.primary, true}},
                                      [done](std::optional<int>) {
                                        if (done) done();
                                      });
  dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(cssColour(colors.background)));
}

}  // namespace corvane
