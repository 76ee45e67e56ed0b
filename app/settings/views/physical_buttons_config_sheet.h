#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/input/action_config.h"
#include "app/models/simple_cue.h"
#include "app/settings/views/settings_view_kit.h"
#include "app/texts/notice_text.h"
#include "base/alive_token.h"
#include "base/state_holder.h"

class QVBoxLayout;
class QLabel;

namespace corvane {

class ButtonConfigManager;
class PreferenceStore;

// What the home screen gives the physical buttons page.
struct ButtonsPageDeps {
  ButtonConfigManager* manager = nullptr;
  // The cues of the current playlist: targets of "goto" and "audio".
  std::vector<SimpleCue> cues;
  InputLog log;
  // A binding or the space switch changed: the home screen rebuilds.
  std::function<void()> changed;
  // The home screen's top message bar; it says the notice again when the language changes.
  std::function<void(const NoticeText& message, bool isError)> notice;
  // Null: PreferenceStore::instance().
  PreferenceStore* prefs = nullptr;
  TextsSource texts;
};

class PhysicalButtonsConfigSheet;

// Loads the bindings, then opens the "Controles do show" page over `parent` with learn mode
// on (presses are only shown). Closing it turns learn mode off and ends a waiting capture.
PhysicalButtonsConfigSheet* openPhysicalButtonsPage(QWidget* parent, ButtonsPageDeps deps, std::function<void()> closed);

class PhysicalButtonsConfigSheet final : public SheetOverlay {
 public:
  PhysicalButtonsConfigSheet(QWidget* parent, ButtonsPageDeps deps, std::function<void()> closed);
  ~PhysicalButtonsConfigSheet() override;

  void close();
  // "Gravar botão": waits for the next button and opens the editor for it.
  void startCapture();
  // The binding editor for one key (after a capture, a card's settings button or a tap).
  void editBinding(const std::string& key);
  void removeBinding(const std::string& key);
  void setSpaceGo(bool on);

 private:
  void rebuild();
  void refreshTestCard();
  void captureEnded(const std::optional<std::string>& key);
  void openCaptureDialog();
  void assignCommand(const std::string& key, const std::string& type);
  void assignAudio(const std::string& key);
  void editDoubleTap(const std::string& key);
  void editTapWindow(const std::string& key);
  // Save, rebuild, tell the home screen, and the notice.
  void written(const NoticeText& notice, bool isError = false);
  void save();
  void log(const std::string& tag, const std::string& message);

  ButtonsPageDeps _deps;
  std::function<void()> _closedCallback;
  QVBoxLayout* _listLayout = nullptr;
  QWidget* _list = nullptr;
  QLabel* _testSubtitle = nullptr;
  Subscription _learned;
  bool _disposed = false;
  AliveFlag _alive;
};

}  // namespace corvane
