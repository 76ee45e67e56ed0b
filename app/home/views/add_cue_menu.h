#pragma once

#include <functional>
#include <memory>

#include "app/home/home_dialogs.h"
#include "app/home/views/bottom_sheet.h"

namespace corvane {

class AppLocalizations;

// The add-cue sheet: one tile per kind of cell the operator can add, in three sections.
// Every tile closes the sheet and then calls its entry of the configuration, without waiting;
// its help button shows the tile's info text instead. The sheet keeps nothing of its own.
class AddCueMenu final : public BottomSheet {
 public:
  // Opens the sheet over `parent` (open(), no nested loop) and returns it.
  static AddCueMenu* show(QWidget* parent, AddMenuConfig config, std::unique_ptr<AppLocalizations> texts = {});

 private:
  AddCueMenu(QWidget* parent, AddMenuConfig config, const AppLocalizations& texts);
  void runAndClose(const std::function<void()>& action);
  void showInfo(const QString& label, const QString& info);

  AddMenuConfig _config;
  QString _okText;
};

}  // namespace corvane
