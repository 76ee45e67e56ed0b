/*
 * Builds a popup menu from the state a cue has at that moment and reports the chosen entry as a
 * string. The constructor decides which entries appear, and one helper creates each action and
 * wires it to the callback. The menu changes nothing in the cue itself.
 */
#include "app/home/views/cue_context_menu.h"

#include "app/home/views/cue_view_style.h"
#include "app/models/simple_cue.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/material_icon.h"
#include "app/shell/views/theme_palette.h"
#include "app/texts/app_localizations.h"

namespace corvane {

CueContextMenu::CueContextMenu(const SimpleCue& cue, const AppLocalizations& t, QWidget* parent) : QMenu(parent) {
  setObjectName("cueContextMenu");
  // The menu deletes itself once closed, so it must be created with new and no pointer to it may
  // be kept past that.
  setAttribute(Qt::WA_DeleteOnClose);
  // Entries 48 high, as a finger or a mouse in the dark needs them.
  setStyleSheet(popupMenuStyleSheet(AppTheme::current().colors, 36));
  const bool audio = cue.type() == CueType::audio;
  const unsigned text = AppTheme::current().colors.textPrimary;
  addEntry("", text, t.editAction(), "edit");
  addEntry("", text, t.duplicate(), "duplicate");
  // The entry names what a click will do, so a locked cue offers unlock. Both branches send the
  // same value, since the action is a toggle.
  if (cue.isLocked()) {
    addEntry("lock_open", cue_style::kGreen, t.unlock(), "toggle_lock");
  } else {
    addEntry("lock", cue_style::kRed, t.lock(), "toggle_lock");
  }
  addSeparator();
  if (audio) {
    if (cue.protectUntilFinished()) {
      addEntry("shield", cue_style::kAmberAccent, t.removeGoProtection(), "toggle_go_protection");
    } else {
      addEntry("shield_outlined", text, t.protectUntilFinished(), "toggle_go_protection");
    }
  }
  addEntry("", text, t.removeMenuItem(), "remove");
  if (audio) addEntry("", text, t.color(), "color");
}

void CueContextMenu::addEntry(const QString& icon, unsigned colour, const std::string& text, const char* value) {
  QAction* action = icon.isEmpty() ? addAction(QString::fromStdString(text))
                                   : addAction(materialIcon(icon, 20, cue_style::argb(colour)), QString::fromStdString(text));
  action->setObjectName(QString("cueMenu_") + value);
  const std::string chosen = value;
  // The callback is read when the entry is triggered, not when it is built, so it can be assigned
  // after construction; an unset one is skipped.
  connect(action, &QAction::triggered, this, [this, chosen] {
    if (onChosen) onChosen(chosen);
  });
}

}  // namespace corvane
