#pragma once

#include <QMenu>

#include <functional>
#include <string>

namespace corvane {

class AppLocalizations;
class SimpleCue;

// The menu of one cue row: edit, duplicate, lock or unlock, GO protection (audio cues),
// remove and colour (audio cues). Choosing an entry hands its action value to `onChosen`
// ("edit", "duplicate", "toggle_lock", "toggle_go_protection", "remove", "color"); what the
// value does is the home screen's business. Open it with popup(), never exec().
class CueContextMenu final : public QMenu {
 public:
  CueContextMenu(const SimpleCue& cue, const AppLocalizations& texts, QWidget* parent = nullptr);

  std::function<void(const std::string& value)> onChosen;

 private:
  void addEntry(const QString& icon, unsigned colour, const std::string& text, const char* value);
};

}  // namespace corvane
