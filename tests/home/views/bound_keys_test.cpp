// A focused cue view and the operator's key bindings: the application's key filter hands a
// bound key to the show before any widget sees it, and only unbound keys reach the view.
// Ours before Qt's: Qt's "slots" macro would clash with base/one_shot.h.
#include "app/home/home_input_router.h"
#include "platform/prefs/memory_preference_store.h"

#include <QApplication>
#include <QTest>

#include "app/home/views/cue_list_view.h"
#include "platform/qt/qt_key_input.h"
#include "tests/home/views/home_views_fixture.h"

namespace corvane {
namespace {

class BoundKeysTest : public HomeNeighboursTest {
 public:
  void SetUp() override {
    test::ensureWidgetApplication();
    AppTheme::resetForTesting();
    makeServices();
    router = std::make_unique<HomeInputRouter>(loop, prefs, [] { return AppLocalizations::forLanguage(Language::en); });
    HomeDependencies d = neighbours();
    d.learnMode = router.get();
    state = std::make_unique<CorvaneHomePageState>(std::move(d));
    router->attach(*state);
    area = std::make_unique<HomeCueArea>(*state, actions);
    area->setTexts([] { return AppLocalizations::forLanguage(Language::en); });
    area->setLayoutFlags(true, true);
    area->resize(1000, 600);
    subscription = state->listen([this] { area->refresh(); });
    HomeSettings s;
    s.minGoInterval = 0;
    state->applySettings(s);
    state->markDataLoaded();
    std::vector<SimpleCue> cues{cueOf("a"), cueOf("b"), cueOf("c")};
    repository.playlists["pl1"] = cues;
    spawn(state->applyLoadedPlaylist("pl1", std::move(cues)));
    loop.runUntilIdle();
    router->markStarted();
    area->refresh();
    tap = std::make_unique<QtKeyEventTap>(nullptr, [this](QEvent* e) {
      auto press = keyPressOf(*e, area.get());
      return press && router->handleKeyDown(*press);
    });
    area->show();
    area->activateWindow();
    QApplication::setActiveWindow(area.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
  }
  void TearDown() override {
    tap.reset();
    subscription.cancel();
    area.reset();
    router->dispose();
    releaseHeld();
    windDown();
    router.reset();
  }

  MemoryPreferenceStore prefs;
  std::unique_ptr<HomeInputRouter> router;
  RecordingActions actions;
  std::unique_ptr<HomeCueArea> area;
  Subscription subscription;
  std::unique_ptr<QtKeyEventTap> tap;
};

TEST_F(BoundKeysTest, ABoundArrowRunsItsBindingAndTheFocusedListNeverSeesIt) {
  const std::string down = "key:" + std::to_string(*logicalKeyOfQtKey(Qt::Key_Down));
  router->buttons().setConfig(down, {{"type", "go"}});
  CueListView& list = area->listView();
  list.setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(list.hasFocus());

  QTest::keyClick(&list, Qt::Key_Down);
  loop.runUntilIdle();
  EXPECT_EQ(dispatcher->ids(), std::vector<std::string>{"a"});  // GO ran the needle's cue
  EXPECT_TRUE(actions.calls.empty());                          // and the list did not step
  EXPECT_EQ(list.keyRow(), 0);

  // An unbound Return reaches the list; Space stays GO (unbound and enabled) over it.
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(actions.calls, std::vector<std::string>{"menu:0:edit"});
  QTest::keyClick(&list, Qt::Key_Space);
  loop.runUntilIdle();
  EXPECT_EQ(dispatcher->ids().size(), 2u);
  EXPECT_EQ(actions.calls.size(), 1u);
}

}  // namespace
}  // namespace corvane
