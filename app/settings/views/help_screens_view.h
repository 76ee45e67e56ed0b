#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/settings/coach_mark_placement.h"
#include "app/settings/help_content.h"
#include "app/settings/views/settings_view_kit.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace corvane {

class OnboardingService;
class PreferenceStore;

// ------------------------------------------------------------------ onboarding

struct OnboardingDeps {
  // Null: OnboardingService::instance().
  OnboardingService* service = nullptr;
  TextsSource texts;
};

class OnboardingScreen;

// Lays the seven onboarding pages over the whole of `parent`. Finishing or skipping marks
// the onboarding completed and then runs `finished` (while the screen is still shown); the
// owner removes the screen (or lets it go with its parent).
OnboardingScreen* openOnboarding(QWidget* parent, OnboardingDeps deps, std::function<void()> finished);

class OnboardingScreen final : public QWidget {
 public:
  OnboardingScreen(QWidget* parent, OnboardingDeps deps, std::function<void()> finished);
  int currentPage() const { return _current; }
  void showPage(int index);
  void next();
  void skip();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildPages();
  void refresh();
  void complete();

  OnboardingDeps _deps;
  std::function<void()> _finished;
  QStackedWidget* _pages = nullptr;
  QPushButton* _skip = nullptr;
  QPushButton* _next = nullptr;
  QWidget* _indicator = nullptr;
  int _current = 0;
  bool _compact = false;
  bool _completing = false;
};

// ------------------------------------------------------------------ coach marks

// One control the tour points at.
struct CoachMarkTarget {
  QPointer<QWidget> anchor;
  std::string title;
  std::string body;
  std::string icon;
};
// The four targets of the home screen, in their order: the cue list, the add button, the GO
// button and the settings button.
std::vector<CoachMarkTarget> homeCoachMarkTargets(QWidget* cueList, QWidget* addButton, QWidget* goButton,
                                                  QWidget* settingsButton, const AppLocalizations& texts);

class CoachMarksOverlay;

// Lays the tour over `parent`. Passing the last target or "Skip Tips" marks the tour seen
// and runs `finished`; targets without a laid-out view are skipped.
CoachMarksOverlay* openCoachMarkTour(QWidget* parent, std::vector<CoachMarkTarget> targets, OnboardingDeps deps,
                                     std::function<void()> finished);

class CoachMarksOverlay final : public QWidget {
 public:
  CoachMarksOverlay(QWidget* parent, std::vector<CoachMarkTarget> targets, OnboardingDeps deps,
                    std::function<void()> finished);
  int index() const { return _index; }
  bool measured() const { return _target.has_value(); }
  void next();
  void skip();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void measure();
  void place();
  void finish();

  std::vector<CoachMarkTarget> _targets;
  OnboardingDeps _deps;
  std::function<void()> _finished;
  int _index = 0;
  std::optional<CoachRect> _target;
  CoachTipPlacement _placement;
  QWidget* _card = nullptr;
  double _pulse = 0.9;
  bool _finishing = false;
};

// ------------------------------------------------------------------ device tier

// At the end of the start-up: offers the device-tier dialog once when the machine was rated
// low, recording the offer first. `done` runs when there is nothing to show or the dialog
// has closed.
void showDeviceTierWelcomeIfNeeded(QWidget* parent, const DeviceTierFacts& facts, PreferenceStore& prefs,
                                   TextsSource texts, std::function<void()> done);

}  // namespace corvane
