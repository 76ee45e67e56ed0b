#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/shell/app_theme.h"
#include "app/shell/locale_service.h"
#include "app/shell/toolkit_errors.h"
#include "app/shell/views/corvane_app.h"
#include "app/shell/views/corvane_branding.h"
#include "app/shell/views/discrete_error_marker.h"
#include "app/shell/views/guarded_view.h"
#include "app/shell/views/home_placeholder_page.h"
#include "app/shell/views/page_navigator.h"
#include "app/shell/views/startup_screen.h"
#include "app/shell/views/swipe_back_wrapper.h"
#include "app/shell/views/update_dialog.h"
#include "app/shell/views/system_fonts.h"
#include "app/texts/app_localizations.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

const auto* const kWidgetsEnvironment = ::testing::AddGlobalTestEnvironment(new test::WidgetTestEnvironment);

// Collects what the three handlers receive.
class HandlersFixture : public ::testing::Test {
 protected:
  HandlersFixture() {
    ToolkitErrorHandlers h;
    h.onToolkitError = [this](const ToolkitErrorDetails& d) { toolkit.push_back(d.description); };
    h.onBuildError = [this](const ToolkitErrorDetails& d) { builds.push_back(d.description); };
    h.onPlatformError = [](const std::string&, const std::string&) { return true; };
    installToolkitErrorHandlers(std::move(h));
    AppTheme::resetForTesting();
  }
  ~HandlersFixture() override {
    resetToolkitErrorHandlers();
    AppTheme::resetForTesting();
  }
  std::vector<std::string> toolkit;
  std::vector<std::string> builds;
};

using StartupScreensTest = HandlersFixture;

TEST_F(StartupScreensTest, ErrorScreenShowsTheErrorAsPlainPortugueseText) {
  StartupErrorScreen screen("<b>disk</b> full <img src=x>");
  auto* label = screen.findChild<QLabel*>("startupErrorText");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), QString("Falha ao iniciar o Corvane:\n<b>disk</b> full <img src=x>"));
  EXPECT_EQ(screen.palette().color(QPalette::Window), QColor::fromRgba(0xFF14213D));
  EXPECT_EQ(label->font().pixelSize(), 14);
  EXPECT_EQ(screen.locale(), QLocale(QLocale::English, QLocale::UnitedStates));
}

TEST_F(StartupScreensTest, StartScreenIsNavyWithTheLoadingMark) {
  StartupScreen screen;
  EXPECT_EQ(screen.palette().color(QPalette::Window), QColor::fromRgba(0xFF14213D));
  auto* mark = screen.findChild<QWidget*>("corvaneLoadingMark");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->size(), QSize(86, 86));
}

TEST_F(StartupScreensTest, FailingBuildShowsTheMarkerAndReportsTwice) {
  std::unique_ptr<QWidget> view(buildGuarded("views", []() -> QWidget* { throw std::runtime_error("no cues"); }));
  EXPECT_NE(dynamic_cast<DiscreteErrorMarker*>(view.get()), nullptr);
  EXPECT_EQ(view->size(), QSize(16, 16));
  EXPECT_THAT(builds, ::testing::ElementsAre("no cues"));
  EXPECT_THAT(toolkit, ::testing::ElementsAre("no cues"));

  std::unique_ptr<QWidget> fine(buildGuarded("views", [] { return new QLabel("ok"); }));
  EXPECT_NE(qobject_cast<QLabel*>(fine.get()), nullptr);
  EXPECT_EQ(builds.size(), 1u);
}

TEST_F(StartupScreensTest, AThrowingSlotBecomesAToolkitErrorAndTheButtonStillWorks) {
  QPushButton button("GO");
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, guardedSlot([&](bool) {
    if (++clicks == 1) throw std::runtime_error("first press failed");
  }));
  button.click();
  button.click();
  EXPECT_EQ(clicks, 2);
  EXPECT_THAT(toolkit, ::testing::ElementsAre("first press failed"));
}

TEST_F(StartupScreensTest, LogoRowFallsBackToTheWordmarkText) {
  // No assets folder here: the symbol box stays empty and "CORVANE" stands in.
  std::unique_ptr<QWidget> row(CorvaneBranding::logoRow(20, QColor(Qt::red)));
  auto* wordmark = row->findChild<QLabel*>("logoWordmark");
  ASSERT_NE(wordmark, nullptr);
  EXPECT_EQ(wordmark->text(), "CORVANE");
  EXPECT_EQ(wordmark->font().pixelSize(), 20);
  EXPECT_TRUE(wordmark->font().bold());
  EXPECT_EQ(row->findChild<QLabel*>("logoSymbol")->size(), QSize(23, 23));
}

// --- the edge swipe ---

class SwipeBackTest : public HandlersFixture {
 protected:
  SwipeBackTest() {
    navigator = new PageNavigator(&observer);
    wrapper = std::make_unique<SwipeBackWrapper>(navigator, navigator);
    wrapper->resize(800, 600);
    navigator->push(new QLabel("home"));
    wrapper->show();
  }

  void drag(double fromX, double dx) {
    QWidget* target = navigator->currentPage();
    send(target, QEvent::MouseButtonPress, fromX, Qt::LeftButton, Qt::LeftButton);
    send(target, QEvent::MouseMove, fromX + dx / 2, Qt::NoButton, Qt::LeftButton);
    send(target, QEvent::MouseMove, fromX + dx, Qt::NoButton, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, fromX + dx, Qt::LeftButton, Qt::NoButton);
  }
  void send(QWidget* target, QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF inWrapper(x, 300);
    const QPointF global = wrapper->mapToGlobal(inWrapper);
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    event.setTimestamp(++timestamp);
    QApplication::sendEvent(target, &event);
  }

  RouteObserver observer;
  PageNavigator* navigator = nullptr;
  std::unique_ptr<SwipeBackWrapper> wrapper;
  quint64 timestamp = 1000;
};

TEST_F(SwipeBackTest, OnlyALongDragFromTheEdgeGoesBack) {
  navigator->push(new QLabel("settings"));
  drag(50, 300);  // starts 50 px in: not the edge
  EXPECT_EQ(navigator->depth(), 2);
  drag(10, 100);  // exactly 100 px: not far enough
  EXPECT_EQ(navigator->depth(), 2);
  drag(10, 101);
  EXPECT_EQ(navigator->depth(), 1);
  drag(5, 300);  // nothing to leave on the home page
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_FALSE(wrapper->gesture().isDragging());
}

TEST_F(SwipeBackTest, RouteObserverHearsCoveringAndUncovering) {
  struct Aware : RouteAware {
    std::vector<std::string> events;
    void didPushNext() override { events.push_back("pushNext"); }
    void didPopNext() override { events.push_back("popNext"); }
  } aware;
  observer.subscribe(&aware, navigator->currentPage());
  navigator->push(new QLabel("editor"));
  EXPECT_TRUE(navigator->maybePop());
  EXPECT_FALSE(navigator->maybePop());
  observer.unsubscribe(&aware);
  EXPECT_THAT(aware.events, ::testing::ElementsAre("pushNext", "popNext"));
}

// --- the application root ---

struct Counted {
  static inline int built = 0;
  Counted() { ++built; }
};

class CorvaneAppTest : public HandlersFixture {
 protected:
  CorvaneApp::Options options() {
    CorvaneApp::Options o;
    o.localeService = &locales;
    o.platformLanguages = [this] { return platform; };
    o.declareProviders = [](ProviderScope& scope) {
      scope.declare<Counted>([] { return std::make_shared<Counted>(); });
    };
    o.addNextFrameCallback = [this](std::function<void()> fn) { nextFrame.push_back(std::move(fn)); };
    o.postFrameChecks = [this](CorvaneApp&) { ++postFrameRuns; };
    return o;
  }

  MemoryPreferenceStore prefs;
  LocaleService locales{[this]() -> PreferenceStore& { return prefs; }};
  std::vector<std::string> platform{"fr_CA", "en_US"};
  std::vector<std::function<void()>> nextFrame;
  int postFrameRuns = 0;
};

TEST_F(CorvaneAppTest, FollowsThePlatformThenTheChosenLanguage) {
  CorvaneApp app(options());
  EXPECT_EQ(app.resolvedLocale().languageCode, "fr");
  EXPECT_EQ(app.texts().language(), Language::fr);
  const int before = app.rebuildCount();
  locales.setValue("ja");
  EXPECT_EQ(app.locale(), "ja");
  EXPECT_EQ(app.texts().language(), Language::ja);
  EXPECT_EQ(app.rebuildCount(), before + 1);
  locales.setValue("ko");  // unsupported: English
  EXPECT_EQ(app.texts().language(), Language::en);
}

TEST_F(CorvaneAppTest, RebuildsWithTheThemeInForce) {
  CorvaneApp app(options());
  EXPECT_EQ(app.palette().color(QPalette::Window), QColor::fromRgba(0xFF182845));
  AppTheme::setTheme("highContrast");
  EXPECT_EQ(app.palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_EQ(app.palette().color(QPalette::WindowText), QColor(Qt::white));
  AppTheme::setTheme("light");
  EXPECT_EQ(app.palette().color(QPalette::Window), QColor::fromRgba(0xFFF5F5F5));
  EXPECT_EQ(app.palette().color(QPalette::Text), QColor(Qt::black));
}

// A pop-up menu is a window of its own: it takes the theme from the application, not from the
// root it was opened over.
TEST_F(CorvaneAppTest, PopUpMenusTakeTheThemeInForce) {
  CorvaneApp app(options());
  const auto menuFill = [&app] {
    QMenu menu(&app);
    menu.addAction("Edit");
    menu.addAction("Remove");
    menu.adjustSize();
    const QImage picture = menu.grab().toImage();
    // The right margin of an entry, away from its text.
    return relativeLuminance(picture.pixel(picture.width() - 8, picture.height() / 2));
  };
  EXPECT_LT(menuFill(), 0.2);
  AppTheme::setTheme("light");
  EXPECT_GT(menuFill(), 0.6);
  AppTheme::setTheme("highContrast");
  EXPECT_LT(menuFill(), 0.2);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(Qt::black));
}

TEST_F(CorvaneAppTest, ProvidersAreLazyAndKeptAndPostFrameChecksRunOnce) {
  Counted::built = 0;
  CorvaneApp app(options());
  EXPECT_EQ(Counted::built, 0);
  auto a = app.providers().read<Counted>();
  auto b = app.providers().read<Counted>();
  EXPECT_EQ(a, b);
  EXPECT_EQ(Counted::built, 1);
  EXPECT_NE(dynamic_cast<HomePlaceholderPage*>(app.navigator().currentPage()), nullptr);
  ASSERT_EQ(nextFrame.size(), 1u);
  EXPECT_EQ(postFrameRuns, 0);
  nextFrame[0]();
  EXPECT_EQ(postFrameRuns, 1);
}

TEST_F(CorvaneAppTest, AHomePageThatFailsToBuildLeavesTheMarker) {
  auto o = options();
  o.buildHome = [](CorvaneApp&) -> QWidget* { throw std::runtime_error("home exploded"); };
  CorvaneApp app(std::move(o));
  EXPECT_NE(dynamic_cast<DiscreteErrorMarker*>(app.navigator().currentPage()), nullptr);
  EXPECT_THAT(builds, ::testing::ElementsAre("home exploded"));
}

TEST_F(CorvaneAppTest, PostFrameChecksAreSkippedOnceTheRootIsGone) {
  { CorvaneApp app(options()); }
  ASSERT_EQ(nextFrame.size(), 1u);
  nextFrame[0]();
  EXPECT_EQ(postFrameRuns, 0);
}

// --- the update dialog ---

template <typename T>
Task<void> capture(Task<T> task, std::optional<T>* out) {
  out->emplace(co_await std::move(task));
}

void spinUntil(const std::function<bool()>& done) {
  QElapsedTimer bound;
  bound.start();
  while (!done() && bound.elapsed() < 10'000) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

using UpdateDialogTest = HandlersFixture;

TEST_F(UpdateDialogTest, ShowsTheVersionAndTheNotesAsPlainText) {
  auto en = AppLocalizations::forLanguage(Language::en);
  const WindowsUpdate update{"2.3.0", 401, "<script>alert(1)</script>\nFaster GO"};
  UpdateDialog dialog(update, *en);
  EXPECT_EQ(dialog.windowTitle(), "Corvane update available");
  EXPECT_EQ(dialog.messageLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(dialog.messageLabel()->text(),
            "Version 2.3.0 is available for Windows.\n\n<script>alert(1)</script>\nFaster GO");
  EXPECT_EQ(dialog.notNowButton()->text(), "Not now");
  EXPECT_EQ(dialog.downloadButton()->text(), "Download update");
  EXPECT_EQ(UpdateDialog::messageFor(WindowsUpdate{"2.3.0", 401, ""}, *en), "Version 2.3.0 is available for Windows.");
}

TEST_F(UpdateDialogTest, AnswersTrueOnlyForDownload) {
  QWidget parent;
  parent.show();
  for (bool download : {true, false}) {
    std::optional<bool> answer;
    Task<void> runner = capture(UpdateDialog::show(&parent, WindowsUpdate{"2.3.0", 401, ""}, Language::en), &answer);
    runner.start();
    auto* dialog = parent.findChild<UpdateDialog*>("updateDialog");
    ASSERT_NE(dialog, nullptr);
    (download ? dialog->downloadButton() : dialog->notNowButton())->click();
    spinUntil([&] { return runner.done(); });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, download);
    spinUntil([&] { return parent.findChild<UpdateDialog*>("updateDialog") == nullptr; });
  }
}

TEST_F(UpdateDialogTest, ParentGoingAwayCountsAsNotNow) {
  auto parent = std::make_unique<QWidget>();
  std::optional<bool> answer;
  Task<void> runner = capture(UpdateDialog::show(parent.get(), WindowsUpdate{"2.3.0", 401, ""}, Language::en), &answer);
  runner.start();
  parent.reset();
  spinUntil([&] { return runner.done(); });
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
}

// Counts the application font changes a widget is told about.
class FontChangeCounter : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ApplicationFontChange) ++count;
    return false;
  }
};

class SystemFontsTest : public ::testing::Test {
 protected:
  SystemFontsTest() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(label);
    QFont own = label->font();
    own.setPixelSize(31);
    label->setFont(own);
    label->installEventFilter(&counter);
    window.show();
    QCoreApplication::processEvents();
  }
  ~SystemFontsTest() override {
    QApplication::setFont(system);
    QCoreApplication::processEvents();
  }
  const QFont system = applicationFont();
  QWidget window;
  QLabel* label = new QLabel("GO");
  FontChangeCounter counter;
};

TEST_F(SystemFontsTest, AStaleApplicationFontGivesWayToTheSystemsAndWidgetsKeepTheirOwnSizes) {
  QFont stale(system.family() == "Serif" ? "Monospace" : "Serif", 23);
  QApplication::setFont(stale);
  QCoreApplication::processEvents();
  ASSERT_EQ(label->font().family(), stale.family());

  applySystemFonts();
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::font(), system);
  EXPECT_EQ(window.font().family(), system.family());
  EXPECT_EQ(label->font().family(), system.family());
  EXPECT_EQ(label->font().pixelSize(), 31);
}

// The emoji of the texts are drawn in colour, not as the grey outlines of a symbol font.
TEST_F(SystemFontsTest, EmojiOfTheTextsAreDrawnInColour) {
  if (!QFontDatabase::hasFamily("Noto Color Emoji")) GTEST_SKIP() << "no colour emoji font on this machine";
  applySystemFonts();
  QCoreApplication::processEvents();
  QImage picture(120, 60, QImage::Format_ARGB32);
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    p.setFont(QApplication::font());
    p.setPen(Qt::black);
    p.drawText(picture.rect(), Qt::AlignCenter, QString::fromUtf8("🎭 ⏳️"));
  }
  int coloured = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (QColor(picture.pixel(x, y)).hsvSaturation() > 80) ++coloured;
    }
  }
  EXPECT_GT(coloured, 20);
}

TEST_F(SystemFontsTest, WidgetsAreToldAgainWhenTheApplicationHoldsTheSystemFontAlready) {
  ASSERT_EQ(QApplication::font(), system);
  const int before = counter.count;
  applySystemFonts();
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.count, before + 1);
  EXPECT_EQ(label->font().pixelSize(), 31);
}

}  // namespace
}  // namespace corvane
