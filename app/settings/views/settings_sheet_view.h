#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/settings/settings_sheet_model.h"
#include "app/settings/views/settings_view_kit.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace corvane {

class AppLocalizations;
class LocaleService;

struct SettingsSheetViewOptions {
  // Empty: AppLocalizations::current() at each build (follows the language picker).
  TextsSource texts;
  // Null: LocaleService::instance().
  LocaleService* locale = nullptr;
};

class SettingsSheetView;

// Opens the settings sheet over `parent` (the home screen) with its values and callbacks.
// `closed` runs once the sheet has gone and its scroll offset is stored. Returns the sheet
// (owned by `parent`; it deletes itself when closed).
SettingsSheetView* openSettingsSheet(QWidget* parent, SettingsSheetDeps deps, std::function<void()> closed,
                                     SettingsSheetViewOptions options = {});

// The settings sheet: header, notice line, the four sections, the unsaved-changes line and
// the save bar. It renders the model and hands every action to it.
class SettingsSheetView final : public SheetOverlay {
 public:
  SettingsSheetView(QWidget* parent, SettingsSheetDeps deps, std::function<void()> closed,
                    SettingsSheetViewOptions options);
  ~SettingsSheetView() override;

  SettingsSheetModel& model() { return *_model; }
  // Close button, a tap outside, back: asks when there are unsaved changes.
  void requestClose();
  void openLanguagePicker();
  QScrollArea* scrollArea() const { return _scroll; }

 private:
  struct SliderRow {
    SettingField field;
    QSlider* slider;
    QLabel* value;
    double min, max;
    int steps;
    bool percent;
    std::string suffix;
    bool sensitivity;
  };
  struct SwitchRow {
    SettingField field;
    QWidget* indicator;
  };

  void build();
  void refresh();
  QWidget* audioSection(QWidget* parent, const AppLocalizations& t);
  QWidget* connectivitySection(QWidget* parent, const AppLocalizations& t);
  QWidget* modulesSection(QWidget* parent, const AppLocalizations& t);
  QWidget* systemSection(QWidget* parent, const AppLocalizations& t);
  QWidget* buildSection(QWidget* parent, const std::string& id, const QString& title, const QString& icon,
                        std::uint32_t accent, const std::function<void(QVBoxLayout*)>& rows,
                        std::function<void()> onReset, const QString& resetMessage);
  QWidget* sliderRow(QWidget* parent, SettingField field, const QString& title, const QString& help, const QString& icon,
                     std::uint32_t accent, double min, double max, int divisions, bool percent,
                     const std::string& suffix, bool compact, bool sensitivity, const std::string& name,
                     const QString& subtitle = QString());
  // What a switch row and a link row share up to their end: the tinted icon, the title over
  // the subtitle (named `subtitleName` when not empty) and the help button.
  QHBoxLayout* tappableRow(QWidget* row, const QString& title, const QString& subtitle, const QString& help,
                           const QString& icon, std::uint32_t accent, const std::string& name,
                           const QString& subtitleName);
  QWidget* switchRow(QWidget* parent, SettingField field, const QString& title, const QString& subtitle,
                     const QString& help, const QString& icon, std::uint32_t accent, const std::string& name,
                     std::function<void()> toggle = {});
  QWidget* linkRow(QWidget* parent, const QString& title, const QString& subtitle, const QString& help,
                   const QString& icon, std::uint32_t accent, const std::string& name, std::function<void()> tap);
  QWidget* subheading(QWidget* parent, const QString& icon, const QString& text);
  QPushButton* helpButton(QWidget* parent, const QString& title, const QString& help, const std::string& name);
  void confirm(const QString& message, std::function<void()> then);
  double valueOf(SettingField field) const;
  bool flagOf(SettingField field) const;
  void storeScroll();

  std::unique_ptr<SettingsSheetModel> _model;
  SettingsSheetViewOptions _options;
  std::function<void()> _closedCallback;
  std::unique_ptr<AppLocalizations> _texts;
  QWidget* _content = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _banner = nullptr;
  QLabel* _bannerText = nullptr;
  QWidget* _unsaved = nullptr;
  QPushButton* _save = nullptr;
  std::vector<SliderRow> _sliders;
  std::vector<SwitchRow> _switches;
  std::vector<QWidget*> _proximityTuning;
  QWidget* _moduleLink = nullptr;
  QWidget* _analyticsIndicator = nullptr;
  QLabel* _languageName = nullptr;
  bool _refreshing = false;
};

}  // namespace corvane
