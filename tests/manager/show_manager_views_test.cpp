/*
 * Drives the show manager screen through its Qt widgets. A test fills a library in the graph,
 * opens the page over the graph's state, then clicks, drags or triggers menu entries found by
 * object name. Results show up later, so the helpers alternate the graph's loop with Qt's event
 * queue, and tests poll with waitFor before reading labels, dialogs or state. A page must be
 * opened before widgets are looked up in it. The later tests save screenshots of the same screens.
 */
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>

#include "app/library/bundles/playlist_bundle_service.h"
#include "app/manager/views/open_show_manager.h"
#include "platform/prefs/memory_preference_store.h"
#include "platform/qt/url_launcher_plugin.h"
#include "app/manager/views/show_manager_screen.h"
#include "app/shell/app_theme.h"
#include "app/shell/views/theme_palette.h"
#include "tests/manager/manager_fixture.h"
#include "tests/support/widget_test_env.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// One loose cell, then two acts of one cell each. The dividers sit at indexes 1 and 3, and loose1
// at 0 belongs to neither act. The expected subtitles, rows and cue orders below depend on this
// layout.
const std::string kActs = listJson({cueJson("loose1", "wait"), cueJson("a1", "actDivider", "Opening"),
                                    cueJson("c1", "wait"), cueJson("a2", "actDivider", "Finale"), cueJson("c2", "wait")});

class ManagerViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is built.
    test::ensureWidgetApplication();
    // The dialogs remember their folders in the preferences: this test's own.
    PreferenceStore::setInstance(prefs);
  }
  void TearDown() override {
    // The page has no parent, so the fixture deletes it, while the graph it works on is still
    // alive. In tests that never open a page the pointer is null and the delete does nothing. The
    // pump then clears what the deletion left in the queues.
    delete page;
    pump();
  }

  // The library is filled before the state is opened, and the prompts are cleared before the
  // screen is built over that state. The screen's callback moves its result into closed, so an
  // empty closed means it has not reported yet.
  void openPage(const std::vector<ManagerGraph::ShowSpec>& shows) {
    g.library(shows);
    g.open();
    g.state->setPrompts(nullptr);
    page = new ShowManagerScreen(g.state, [this](ShowManagerResult r) { closed = std::move(r); });
    page->resize(1280, 720);
    page->show();
    pump();
  }
  // The first show is the active one, with its acts in the single playlist p1. The second has two
  // empty playlists and starts collapsed, so tests click its header before they use its rows.
  void standardLibrary() {
    openPage({{"s1", "Spring Gala", {{"p1", kActs}}}, {"s2", "Tour", {{"p2", "[]"}, {"p3", "[]"}}}});
  }

  // Work in one queue can post work to the other, so a single pass is not enough. Each round runs
  // the graph's loop, then Qt's events, then the pending deletions, and the default of 30 rounds
  // lets such chains play out.
  void pump(int rounds = 30) {
    for (int i = 0; i < rounds; ++i) {
      g.loop.runUntilIdle();
      QApplication::processEvents();
      // Cards drawn again leave their old widgets to deleteLater.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      g.loop.waitForExternal(std::chrono::milliseconds(5));
    }
    // One more pass handles what arrived during the last wait. Deferred deletions are sent by name
    // because processEvents alone can leave them queued, and a replaced widget would then still be
    // found by its object name.
    g.loop.runUntilIdle();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The condition is tested before the first pump, so one that already holds costs no time, and
  // once more after the last. Running out of rounds returns false without failing the test, which
  // is why callers wrap the call in an assertion.
  template <typename Fn>
  bool waitFor(Fn condition, int rounds = 1500) {
    for (int i = 0; i < rounds; ++i) {
      if (condition()) return true;
      pump(1);
    }
    return condition();
  }
  // Searches the whole tree below the page and gives null when the name is absent or the widget is
  // not a T. Hidden widgets are found too, so a result proves existence only; tests ask isVisible
  // where showing matters.
  template <typename T = QWidget>
  T* find(const QString& name) {
    return page->findChild<T*>(name);
  }
  // A dialog is a window of its own even when it has a parent, so visible top-level windows are
  // searched first. The fallback looks below the page and may return a dialog that is not visible.
  template <typename T = QDialog>
  T* dialog(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == name && w->isVisible()) return qobject_cast<T*>(w);
    }
    return page->findChild<T*>(name);
  }
  // A failed assertion in this helper returns from the helper only, and the calling test goes on.
  // The same holds for the other helpers that assert.
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    // A button's own click respects its disabled state. Other widgets, such as a show's header,
    // get a press and a release at their centre; the release lists no held button, as Qt reports
    // it once the button is up.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      b->click();
    } else {
      const QPoint c = w->rect().center();
      QMouseEvent press(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, c, w->mapToGlobal(c), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(w, &press);
      QApplication::sendEvent(w, &release);
    }
    pump();
  }
  // The entry is triggered without opening the menu, so the popup and its actions must already
  // exist below the page while it is closed.
  void trigger(const QString& menuName, const QString& action) {
    auto* menu = find<QMenu>(menuName);
    ASSERT_NE(menu, nullptr) << menuName.toStdString();
    QAction* entry = menu->findChild<QAction*>(action);
    ASSERT_NE(entry, nullptr) << action.toStdString();
    entry->trigger();
    pump();
  }
  // The dialog appears some turns after the action that asks for it, hence the wait before its
  // confirm button is looked up.
  void confirmDialog(const QString& name) {
    ASSERT_TRUE(waitFor([&] { return dialog(name) != nullptr; })) << name.toStdString();
    click(dialog(name)->findChild<QPushButton*>("managerDialogConfirm"));
  }
  // What accepting a file dialog does: it hands over the files, then finishes.
  void choose(QFileDialog* chooser, const QString& path) {
    ASSERT_NE(chooser, nullptr);
    emit chooser->filesSelected(QStringList{path});
    // QFileDialog makes done protected while QDialog has it public, hence the cast. The call is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(chooser)->done(QDialog::Accepted);
    pump();
  }
  // Presses the handle, moves over the target and releases there.
  void drag(QWidget* handle, QWidget* target) {
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(target, nullptr);
    // Both end points are taken in global coordinates before the press, so a layout change during
    // the drag cannot shift the place of release.
    const QPoint start = handle->rect().center();
    const QPoint startGlobal = handle->mapToGlobal(start);
    const QPoint endGlobal = target->mapToGlobal(target->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, start, startGlobal, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // The pointer first goes 20 pixels down and then to the target, so the handle sees movement in
    // two steps. All events go to the handle, because Qt keeps sending moves and the release to
    // the widget that took the press. A move names no changed button, only the left one as held.
    const QPoint midGlobal = startGlobal + QPoint(0, 20);
    QMouseEvent move1(QEvent::MouseMove, handle->mapFromGlobal(midGlobal), midGlobal, Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &move1);
    QMouseEvent move2(QEvent::MouseMove, handle->mapFromGlobal(endGlobal), endGlobal, Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &move2);
    QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(endGlobal), endGlobal, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    pump();
  }

  // Shared with the global preference store, so a test can read what a dialog remembered or set a
  // folder before one opens.
  std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
  ManagerGraph g;
  ShowManagerScreen* page = nullptr;
  // Empty until the screen reports its result; tests assert that it has a value before they read
  // it.
  std::optional<ShowManagerResult> closed;
};

// Throws when the playlist is not in the cache, so a missing playlist cannot pass for an empty
// one.
std::vector<std::string> cueIds(const ShowManagerScreenState& s, const std::string& id) {
  std::vector<std::string> out;
  for (const auto& c : s.cuesCache().at(id)) out.push_back(c.id());
  return out;
}

TEST_F(ManagerViewsTest, CardsShowTheActiveShowsActsAndExpandOnATap) {
  standardLibrary();
  ASSERT_NE(find("showCard:s1"), nullptr);
  ASSERT_NE(find("showCard:s2"), nullptr);
  EXPECT_NE(find("actRow:p1:a1"), nullptr);
  EXPECT_NE(find("actRow:p1:act_loose_prefix"), nullptr);
  // The loose row has no handle, no menu and no toggle.
  EXPECT_EQ(find("actHandle:p1:act_loose_prefix"), nullptr);
  EXPECT_EQ(find("actToggle:p1:act_loose_prefix"), nullptr);
  EXPECT_EQ(find<QLabel>("showSubtitle:s1")->text().toStdString(), "2 Acts + no act \xE2\x80\xA2 Active Playlist");
  // The active show offers no button to activate it; the other one does.
  EXPECT_EQ(find("showActivate:s1"), nullptr);
  EXPECT_NE(find("showActivate:s2"), nullptr);
  EXPECT_EQ(find("playlistRow:s2:p2"), nullptr);  // collapsed
  click(find("showHeader:s2"));
  EXPECT_NE(find("playlistRow:s2:p2"), nullptr);
  EXPECT_EQ(find<QLabel>("playlistTitle:s2:p3")->text(), "Name p3");
  // The back arrow closes with the result.
  click(find("managerBackButton"));
  ASSERT_TRUE(closed.has_value());
  // Opening the second show's card did not activate it: the result still names p1.
  EXPECT_EQ(closed->activePlaylistId, "p1");
}

// A QLabel guesses its format by default, so a name with tags would be drawn as bold text and lose
// its tags. Both the format and the unchanged text are checked, for a show name and for an act
// title.
TEST_F(ManagerViewsTest, NamesFromOutsideAreShownAsPlainText) {
  openPage({{"s1", "<b>Bold</b> &amp;", {{"p1", listJson({cueJson("d", "actDivider", "<i>act</i>")})}}},
            {"s2", "Two", {{"p2", "[]"}, {"p3", "[]"}}}});
  auto* name = find<QLabel>("showName:s1");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_EQ(name->text(), "<b>Bold</b> &amp;");
  auto* act = find<QLabel>("actTitle:p1:d");
  ASSERT_NE(act, nullptr);
  EXPECT_EQ(act->textFormat(), Qt::PlainText);
  EXPECT_EQ(act->text(), "<i>act</i>");
}

TEST_F(ManagerViewsTest, NewShowButtonAsksForTheNameAndClosesOnTheNewPlaylist) {
  standardLibrary();
  click(find("managerNewShowButton"));
  ASSERT_TRUE(waitFor([&] { return dialog("managerNameDialog") != nullptr; }));
  dialog("managerNameDialog")->findChild<QLineEdit*>("managerNameField")->setText("  Winter  ");
  click(dialog("managerNameDialog")->findChild<QPushButton*>("managerDialogConfirm"));
  ASSERT_TRUE(waitFor([&] { return closed.has_value(); }));
  // The typed spaces are trimmed, and the new show's playlist carries its name and becomes the
  // active one.
  EXPECT_EQ(*closed->playlists.find(closed->activePlaylistId), "Winter");
}

TEST_F(ManagerViewsTest, RenameAndDeleteFromTheMenus) {
  standardLibrary();
  click(find("showHeader:s2"));
  trigger("playlistMenuPopup:s2:p2", "rename");
  ASSERT_TRUE(waitFor([&] { return dialog("managerNameDialog") != nullptr; }));
  dialog("managerNameDialog")->findChild<QLineEdit*>("managerNameField")->setText("Encore");
  click(dialog("managerNameDialog")->findChild<QPushButton*>("managerDialogConfirm"));
  // The label is looked up again in every round, because a redrawn card replaces its widgets and a
  // kept pointer would dangle.
  ASSERT_TRUE(waitFor([&] { return find<QLabel>("playlistTitle:s2:p2") && find<QLabel>("playlistTitle:s2:p2")->text() == "Encore"; }));
  trigger("showMenuPopup:s1", "rename");
  ASSERT_TRUE(waitFor([&] { return dialog("managerNameDialog") != nullptr; }));
  dialog("managerNameDialog")->findChild<QLineEdit*>("managerNameField")->setText("Summer Gala");
  click(dialog("managerNameDialog")->findChild<QPushButton*>("managerDialogConfirm"));
  ASSERT_TRUE(waitFor([&] { return find<QLabel>("showName:s1")->text() == "Summer Gala"; }));
  trigger("showMenuPopup:s2", "delete");
  confirmDialog("managerConfirmDialog");
  ASSERT_TRUE(waitFor([&] { return find("showCard:s2") == nullptr; }));
  EXPECT_EQ(g.shows.shows().size(), 1u);
  // The notice follows the card's removal by a turn of the loop.
  EXPECT_TRUE(waitFor([&] {
    auto* notice = find<QLabel>("managerNoticeText");
    return notice && notice->text() == "Playlist deleted";
  }));
}

TEST_F(ManagerViewsTest, DraggingAnActOntoTheEndSlotMovesIt) {
  standardLibrary();
  QWidget* endSlot = nullptr;
  // Every drop slot has the same object name; the slotName property tells them apart. Without a
  // match endSlot stays null and drag fails its assertion.
  for (auto* w : page->findChildren<QFrame*>("dropSlot")) {
    if (w->property("slotName").toString() == "actEndSlot:p1") endSlot = w;
  }
  drag(find("actHandle:p1:a1"), endSlot);
  ASSERT_TRUE(waitFor([&] { return cueIds(*g.state, "p1").back() == "c1"; }));
  // The act moves as a block: the divider a1 takes its cell c1 along behind a2 and c2, while the
  // loose cell stays first.
  EXPECT_EQ(cueIds(*g.state, "p1"), (std::vector<std::string>{"loose1", "a2", "c2", "a1", "c1"}));
  EXPECT_EQ(find<QLabel>("managerNoticeText")->text().toStdString(), "Acts reordered");
  EXPECT_FALSE(page->dragging());
}

TEST_F(ManagerViewsTest, DraggingAnActOntoAnotherShowAsksForItsPlaylist) {
  standardLibrary();
  click(find("showHeader:s2"));
  // The target show has two playlists, so the drop alone does not settle where the act goes and a
  // choice dialog lists both.
  drag(find("actHandle:p1:a2"), find("playlistsZone:s2"));
  ASSERT_TRUE(waitFor([&] { return dialog("managerChoiceDialog") != nullptr; }));
  auto* list = dialog("managerChoiceDialog")->findChild<QListWidget*>("managerChoiceList");
  ASSERT_EQ(list->count(), 2);
  emit list->itemClicked(list->item(1));
  // The notice is read only after the move has ended and the acts of p1 are in the cache.
  ASSERT_TRUE(waitFor([&] { return !g.state->state().busy && g.state->actsCache().count("p1"); }));
  EXPECT_EQ(find<QLabel>("managerNoticeText")->text().toStdString(), "Act \"Finale\" moved to \"Tour\"");
}

TEST_F(ManagerViewsTest, DraggingAPlaylistRowBelowTheNextReordersTheShow) {
  openPage({{"s1", "Gala", {{"p1", kActs}}}, {"s2", "Tour", {{"p2", "[]"}, {"p3", "[]"}, {"p4", "[]"}}}});
  click(find("showHeader:s2"));
  // Onto the lower half of the second row: the first playlist lands second.
  QWidget* second = find("playlistRow:s2:p3");
  ASSERT_NE(second, nullptr);
  auto* handle = find("playlistHandle:s2:p2");
  ASSERT_NE(handle, nullptr);
  const QPoint startGlobal = handle->mapToGlobal(handle->rect().center());
  // The drag helper releases at the centre of its target, which cannot pick a half of the row.
  // Here the release lies at three quarters of the height, so p2 lands after p3 and the order p2,
  // p3, p4 becomes p3, p2, p4.
  const QPoint endGlobal = second->mapToGlobal(QPoint(second->width() / 2, second->height() * 3 / 4));
  QMouseEvent press(QEvent::MouseButtonPress, handle->rect().center(), startGlobal, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(handle, &press);
  QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(endGlobal), endGlobal, Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(endGlobal), endGlobal, Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &release);
  ASSERT_TRUE(waitFor([&] { return g.show("s2")->playlistIds().front() == "p3"; }));
  EXPECT_EQ(g.show("s2")->playlistIds(), (std::vector<std::string>{"p3", "p2", "p4"}));
}

// Taking an act out needs no second show, so that entry stays, while a move has nowhere to go and
// is left out of the menu.
TEST_F(ManagerViewsTest, WithOneShowNoMenuOffersAMove) {
  openPage({{"s1", "Solo", {{"p1", kActs}}}});
  auto* menu = find<QMenu>("actMenuPopup:p1:a1");
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu->findChild<QAction*>("extract"), nullptr);
  EXPECT_EQ(menu->findChild<QAction*>("move"), nullptr);
}

TEST_F(ManagerViewsTest, ExportSavesWhereChosenAndTheNoticeCopiesThePath) {
  standardLibrary();
  TempFolder destination{"corvane-views-dest"};
  click(find("showHeader:s2"));
  trigger("playlistMenuPopup:s2:p2", "export");
  ASSERT_TRUE(waitFor([&] { return dialog<QFileDialog>("managerSaveDialog") != nullptr; }));
  auto* save = dialog<QFileDialog>("managerSaveDialog");
  // Nothing remembered yet: a show backup belongs in the documents folder, or home without
  // one; never the working folder.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  EXPECT_EQ(save->directory().absolutePath(), QFileInfo(documents).isDir() ? documents : QDir::homePath());
  const QString target = QString::fromStdString((destination.path() / "tour.corvane.zip").string());
  choose(save, target);
  ASSERT_TRUE(waitFor([&] { return find("managerNoticeCopyPath") && find("managerNoticeCopyPath")->isVisible(); }));
  EXPECT_TRUE(std::filesystem::exists(target.toStdString()));
  // The folder is remembered, not the chosen file.
  EXPECT_EQ(prefs->getText("last_folder_bundle"), destination.path().string());
  click(find("managerNoticeCopyPath"));
  EXPECT_EQ(QApplication::clipboard()->text(), target);
  EXPECT_FALSE(find("managerBusyOverlay")->isVisible());
}

TEST_F(ManagerViewsTest, ImportShowsProgressAndClosesOnTheImportedPlaylist) {
  standardLibrary();
  TempFolder destination{"corvane-views-dest"};
  // A service of the test's own exports p1 to a real bundle, which the screen then imports.
  PlaylistBundleService bundles(g.loop, g.storage, destination.path());
  std::string bundle;
  // The coroutine reaches its captures through this lambda object, so the lambda is kept in a
  // variable that outlives the run. A temporary would be gone while the coroutine still used it.
  auto making = [&]() -> Task<void> {
    Task<BundleResult> exporting =
        bundles.exportBundle([](std::int64_t, std::int64_t, const std::string&) {}, "p1", "Gala set", g.playlists().string());
    BundleResult result = co_await std::move(exporting);
    // A failed export leaves the path empty, and the check that the bundle exists then stops the
    // test before the import.
    bundle = result.path.value_or("");
  };
  ASSERT_EQ(g.run(making()), "");
  ASSERT_TRUE(std::filesystem::exists(bundle));
  bool sawProgress = false;
  // Progress is a passing state that polling could miss, so a listener records it as soon as a
  // busy view with progress above zero comes by.
  auto sub = g.state->listen([&](const ShowManagerView& v) {
    if (v.busy && v.busyProgress > 0 && find("managerBusyOverlay")) sawProgress = true;
  });
  // The bundle lies where the last bundle was saved: the import opens there.
  prefs->setText("last_folder_bundle", destination.path().string());
  click(find("managerImportButton"));
  ASSERT_TRUE(waitFor([&] { return dialog<QFileDialog>("managerImportDialog") != nullptr; }));
  EXPECT_EQ(dialog<QFileDialog>("managerImportDialog")->directory().absolutePath().toStdString(),
            destination.path().string());
  choose(dialog<QFileDialog>("managerImportDialog"), QString::fromStdString(bundle));
  ASSERT_TRUE(waitFor([&] { return closed.has_value(); }, 600)) << g.noticeText() << " busy=" << g.state->state().busyText;
  EXPECT_TRUE(sawProgress);
  // The imported playlist bears the name given at export and is the active one in the result.
  EXPECT_EQ(*closed->playlists.find(closed->activePlaylistId), "Gala set");
}

TEST_F(ManagerViewsTest, TrashButtonRestoresADeletedPlaylist) {
  standardLibrary();
  click(find("showHeader:s2"));
  trigger("playlistMenuPopup:s2:p3", "delete");
  confirmDialog("managerConfirmDialog");
  // The row must be gone while the show's card is there, so a moment in which the whole card is
  // missing does not count as the deletion.
  ASSERT_TRUE(waitFor([&] { return find("playlistRow:s2:p3") == nullptr && find("showCard:s2"); }));
  click(find("managerTrashButton"));
  ASSERT_TRUE(waitFor([&] { return dialog("managerTrashDialog") != nullptr; }));
  // The only deleted playlist is entry 0 of the trash, and restoring it brings the show back to
  // two playlists.
  click(dialog("managerTrashDialog")->findChild<QPushButton*>("trashRestore:0"));
  ASSERT_TRUE(waitFor([&] { return g.show("s2")->playlistIds().size() == 2; }));
  EXPECT_EQ(find<QLabel>("managerNoticeText")->text().toStdString(), "Playlist restored.");
}

TEST_F(ManagerViewsTest, TheOverlayDisablesTheButtonsButNotTheBackArrow) {
  standardLibrary();
  // The busy state is set by hand with no work behind it, so nothing ends it while the buttons are
  // checked.
  g.state->setBusy("Working", 0.4);
  pump();
  EXPECT_TRUE(find("managerBusyOverlay")->isVisible());
  EXPECT_FALSE(find("managerImportButton")->isEnabled());
  EXPECT_FALSE(find("managerNewShowButton")->isEnabled());
  EXPECT_FALSE(find("managerTrashButton")->isEnabled());
  EXPECT_TRUE(find<QProgressBar>("managerBusyProgress")->isVisible());
  EXPECT_TRUE(find("managerBackButton")->isEnabled());
  click(find("managerBackButton"));
  EXPECT_TRUE(closed.has_value());
}

TEST_F(ManagerViewsTest, OpenShowManagerCoversItsParentAndReportsOnce) {
  g.library({{"s1", "Gala", {{"p1", kActs}}}});
  QWidget host;
  host.resize(1024, 600);
  host.show();
  int calls = 0;
  std::optional<ShowManagerResult> got;
  // QPointer turns null when the screen is deleted, which lets the last check prove that closing
  // also destroys it. The fixture's own page stays null in this test.
  QPointer<ShowManagerScreen> opened = openShowManager(&host, g.deps(), g.config(), [&](ShowManagerResult r) {
    ++calls;
    got = std::move(r);
  });
  pump();
  ASSERT_FALSE(opened.isNull());
  EXPECT_EQ(opened->geometry(), host.rect());
  // The screen must follow its parent when that is resized, not only match it on opening.
  host.resize(1280, 720);
  pump();
  EXPECT_EQ(opened->size(), host.size());
  opened->findChild<QToolButton*>("managerBackButton")->click();
  pump();
  // Counted rather than flagged, so that a second report would fail the test.
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->activePlaylistId, "p1");
  EXPECT_TRUE(opened.isNull());
}

// Every call here is refused: an empty path, a file, a missing folder, and a file address given to
// openUrl even though its folder exists.
TEST(ManagerUrlLauncherTest, OnlyAnExistingFolderIsOpened) {
  test::ensureWidgetApplication();
  TempFolder folder{"corvane-views-open"};
  writeFile(folder.path() / "show.corvane.zip", "zip");
  QtUrlLauncher launcher;
  EXPECT_FALSE(launcher.openFolder(""));
  EXPECT_FALSE(launcher.openFolder((folder.path() / "show.corvane.zip").string()));  // a file is never opened
  EXPECT_FALSE(launcher.openFolder((folder.path() / "missing").string()));
  EXPECT_FALSE(launcher.openUrl("file://" + folder.path().string()));
}

// --- screenshots ---

class ShowManagerScreenshots : public ManagerViewsTest {};

TEST_F(ShowManagerScreenshots, Library) {
  openPage({{"s1", "Spring Gala", {{"p1", kActs}}},
            {"s2", "Summer Tour 2027", {{"p2", "[]"}, {"p3", "[]"}, {"p4", "[]"}}},
            {"s3", "Empty show", {}}});
  click(find("showHeader:s2"));
  test::saveScreenshot(*page, "manager_library", 1280, 720);
  // The same page is drawn again at a smaller size, so both pictures show the same library with
  // the second show expanded.
  test::saveScreenshot(*page, "manager_library_small", 1024, 600);
}

TEST_F(ShowManagerScreenshots, ActsList) {
  openPage({{"s1", "Spring Gala",
             {{"p1", listJson({cueJson("l", "wait"), cueJson("a1", "actDivider", "Act one: the arrival"),
                               cueJson("c1", "wait"), cueJson("c2", "wait"), cueJson("a2", "actDivider", "Interlude"),
                               cueJson("c3", "wait"), cueJson("a3", "actDivider", "Finale with a rather long title that wraps"),
                               cueJson("c4", "wait")})}}},
            {"s2", "Tour", {{"p2", "[]"}, {"p3", "[]"}}}});
  // The act is hidden through the state, not by its toggle, and the pump lets the page catch up
  // before the picture is taken.
  EXPECT_EQ(g.run(g.state->toggleActHidden("p1", 2)), "");
  pump();
  test::saveScreenshot(*page, "manager_acts", 1280, 720);
}

TEST_F(ShowManagerScreenshots, ImportInProgress) {
  standardLibrary();
  // The progress is passed as a fraction: 4 of 6 is about 0.67.
  g.state->setBusy("Restaurando áudios...", 4.0 / 6.0);
  pump();
  test::saveScreenshot(*page, "manager_import_progress", 1280, 720);
}

TEST_F(ShowManagerScreenshots, Trash) {
  standardLibrary();
  click(find("showHeader:s2"));
  trigger("playlistMenuPopup:s2:p3", "delete");
  confirmDialog("managerConfirmDialog");
  ASSERT_TRUE(waitFor([&] { return find("playlistRow:s2:p3") == nullptr && find("showCard:s2"); }));
  click(find("managerTrashButton"));
  ASSERT_TRUE(waitFor([&] { return dialog("managerTrashDialog") != nullptr; }));
  // Two pictures are taken while the trash is open: the dialog alone, then the page after the
  // deletion.
  test::saveScreenshot(*dialog("managerTrashDialog"), "manager_trash");
  test::saveScreenshot(*page, "manager_after_delete", 1280, 720);
}

// The show card's menu is a window of its own: it takes the theme in force, dark or light.
class ShowManagerThemedScreenshots : public ShowManagerScreenshots, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    // The page goes first, while its theme is still set. The theme is shared by the whole process,
    // so without the reset the next test would start in the one used here; the colors are applied
    // last because they are read from the current theme.
    ShowManagerScreenshots::TearDown();
    AppTheme::resetForTesting();
    applyApplicationTheme(AppTheme::current().colors);
  }
};

TEST_P(ShowManagerThemedScreenshots, ShowMenu) {
  // The theme is set and applied before the page is built, so the screen and its menu start out
  // with it.
  AppTheme::setTheme(GetParam());
  applyApplicationTheme(AppTheme::current().colors);
  standardLibrary();
  auto* more = find<QToolButton>("showMenu:s1");
  ASSERT_NE(more, nullptr);
  // The menu has to open without blocking, since click must return for the test to go on and look
  // at it.
  more->click();
  pump();
  auto* menu = find<QMenu>("showMenuPopup:s1");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isVisible());
  const QImage picture = menu->grab().toImage();
  // The right margin of an entry, away from its text and icon.
  const double fill = relativeLuminance(picture.pixel(picture.width() - 8, picture.height() / 2));
  // The two limits leave a gap from 0.2 to 0.6, so a menu that kept the fill of the opposite
  // theme, or a middling grey, fails in either case.
  if (isLightBackground(AppTheme::current().colors)) {
    EXPECT_GT(fill, 0.6);
  } else {
    EXPECT_LT(fill, 0.2);
  }
  test::saveScreenshot(*menu, std::string("manager_show_menu_") + GetParam());
  menu->close();
  pump();
}

// Each name is both the theme to set and the end of the picture's name, as in
// manager_show_menu_light.
INSTANTIATE_TEST_SUITE_P(Themes, ShowManagerThemedScreenshots, ::testing::Values("darkBlue", "light"));

TEST_F(ShowManagerScreenshots, GermanTexts) {
  // The language sources and the graph's locale tag are separate settings; both are set before the
  // page opens, so the state and the widgets start in German.
  setLanguageSources({[] { return std::optional<std::string>("de"); }, [] { return std::vector<std::string>{"de"}; }});
  g.localeTag = "de";
  openPage({{"s1", "Frühlingsgala im Stadttheater", {{"p1", kActs}}},
            {"s2", "Sommertournee 2027", {{"p2", "[]"}, {"p3", "[]"}}}});
  click(find("showHeader:s2"));
  test::saveScreenshot(*page, "manager_german", 1280, 720);
}

TEST_F(ShowManagerScreenshots, JapaneseShowName) {
  openPage({{"s1", "春の公演・東京文化会館 第二部", {{"p1", listJson({cueJson("a1", "actDivider", "第一幕：序曲と開幕"),
                                                                   cueJson("c1", "wait")})}}},
            {"s2", "夏ツアー", {{"p2", "[]"}, {"p3", "[]"}}}});
  // The notice is shown directly, with no rename behind it, so that one picture holds Japanese
  // text in show names, an act title and the notice.
  g.state->showNotice("Show renamed to \"春の公演\"");
  pump();
  test::saveScreenshot(*page, "manager_japanese", 1280, 720);
}

}  // namespace
