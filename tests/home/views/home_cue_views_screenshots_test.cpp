#include <QFontMetricsF>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/home/home_appearance.h"
#include "app/home/home_view_rules.h"
#include "app/home/views/cue_grid_view.h"
#include "app/home/views/cue_list_view.h"
#include "app/home/views/cue_view_style.h"
#include "app/home/views/stage_presentation_view.h"
#include "app/shell/views/theme_palette.h"
#include "tests/home/views/home_views_fixture.h"

namespace corvane {
namespace {

// A show as an operator builds it: acts, music, commands, a long Japanese title, an error.
std::vector<SimpleCue> demoShow() {
  const auto audio = [](std::string id, std::string title, std::string path,
                        const std::function<void(SimpleCue::Fields&)>& more = {}) {
    return cueOf(std::move(id), CueType::audio, [&](SimpleCue::Fields& f) {
      f.title = title;
      f.path = path;
      if (more) more(f);
    });
  };
  return {
      cueOf("act1", CueType::actDivider, [](auto& f) { f.title = "Act One"; }),
      audio("pre", "Preshow music", "assets/demo/01_Preshow.mp3", [](auto& f) { f.loop = true; }),
      audio("ov", "Overture", "assets/demo/07_Overture.mp3", [](auto& f) {
        f.startAt = 12.34;
        f.protectUntilFinished = true;
        f.triggerNext = true;
      }),
      cueOf("sp", CueType::stopPlay, [](auto& f) {
        f.title = "Into the storm";
        f.targetId = "ov";
        f.fadeOut = 2;
      }),
      audio("storm", "Storm", "assets/demo/storm.wav", [](auto& f) { f.delayMs = 1500; }),
      audio("jp", "日本語のタイトル — 長い場面転換の音楽", "assets/demo/03_scene.wav", [](auto& f) { f.isLocked = true; }),
      cueOf("wait", CueType::wait, [](auto& f) {
        f.title = "Hold";
        f.delayMs = 2500;
      }),
      audio("broken", "Missing file", "lost/ghost.wav", [](auto& f) { f.hasError = true; }),
      cueOf("act2", CueType::actDivider, [](auto& f) { f.title = "Act Two"; }),
      cueOf("vol", CueType::volume, [](auto& f) {
        f.title = "Fade down";
        f.volume = 0.4;
        f.fadeOut = 3;
      }),
      audio("finale", "Finale", "assets/demo/finale.mp3", [](auto& f) { f.triggerNextInstant = true; }),
      cueOf("page", CueType::turnPage, [](auto& f) { f.title = "Next act"; }),
  };
}

class HomeCueViewsScreenshots : public HomeViewsTest {
 protected:
  void SetUp() override {
    HomeViewsTest::SetUp();
    frame = std::make_unique<QWidget>();
    applyTheme(frame.get(), AppTheme::current().colors);
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(0, 8, 0, 0);
    area->setParent(frame.get());
    layout->addWidget(area.get());
    area->setIsCuePlaying([this](const std::string& id) { return playing.count(id) > 0; });
    load(demoShow());
    frame->resize(1280, 720);
    frame->show();
    test::processEventsFor(30);
  }
  void TearDown() override {
    area->setParent(nullptr);
    frame.reset();
    HomeViewsTest::TearDown();
  }
  void shoot(const std::string& name) {
    area->refresh();
    test::processEventsFor(30);
    test::saveScreenshot(*frame, name, 1280, 720);
  }
  std::unique_ptr<QWidget> frame;
  std::set<std::string> playing;
};

TEST_F(HomeCueViewsScreenshots, ListOfAShow) {
  state->moveNeedleTo(4, false);  // the stop-and-play cue: it and the storm form one block
  shoot("home_list_playlist");
  EXPECT_EQ(area->listView().cueModel().rows(), 12);
}

TEST_F(HomeCueViewsScreenshots, ListWhileRunning) {
  state->moveNeedleTo(5, false);
  state->startCueProgress(state->cues()[2]);
  area->refresh();
  state->progressOf("ov")->set(0.42);
  state->countdownNotifierFor("storm")->set(5);
  shoot("home_list_running");
  EXPECT_DOUBLE_EQ(area->listView().cueModel().progressAt(2).value_or(0), 0.42);
}

TEST_F(HomeCueViewsScreenshots, Grid) {
  state->setGridMode(true);
  state->moveNeedleTo(3, false);
  state->startCueProgress(state->cues()[2]);
  area->refresh();
  state->progressOf("ov")->set(0.6);
  shoot("home_grid");
  EXPECT_EQ(area->shown(), HomeCueArea::Shown::grid);
}

// The status chips of a playing, a paused and an idle tile hold their whole text in every
// language at a readable size, on the default window, on a small one and on the small one
// zoomed out to its most columns, and stay clear of the tile's buttons: beside them where the
// text fits there, on a line of their own above them where it does not.
TEST_F(HomeCueViewsScreenshots, GridChipsInEveryLanguage) {
  std::vector<SimpleCue> cues = demoShow();
  // A title long enough to fill its lines, above a chip that needs its own line.
  for (SimpleCue& cue : cues) {
    if (cue.id() != "ov") continue;
    SimpleCue::Fields fields = cue.fields();
    fields.title = "Overture and the long entrance of the company";
    cue = SimpleCue(std::move(fields));
  }
  // The grid on the themed frame, as the home screen holds it.
  auto* grid = new CueGridView;
  area->setParent(nullptr);
  frame->layout()->addWidget(grid);
  const auto rowOf = [&](const std::string& id) {
    for (std::size_t i = 0; i < cues.size(); ++i)
      if (cues[i].id() == id) return static_cast<int>(i);
    return -1;
  };
  const int playingRow = rowOf("ov"), pausedRow = rowOf("pre"), idleRow = rowOf("finale");
  const auto languageCode = [](Language l) {
    static const char* const codes[] = {"de", "en", "es", "fr", "it", "ja", "pt", "zh"};
    return std::string(codes[static_cast<int>(l)]);
  };
  struct Window {
    QSize size;
    double scale;
    const char* suffix;
  };
  const Window windows[] = {{QSize(1280, 720), 1.0, ""}, {QSize(1024, 600), 1.0, ""}, {QSize(1024, 600), 0.42, "_zoomed"}};
  for (Language lang : {Language::de, Language::en, Language::es, Language::fr, Language::it, Language::ja,
                        Language::pt, Language::zh}) {
    std::shared_ptr<const AppLocalizations> texts = AppLocalizations::forLanguage(lang);
    CueViewInput in;
    in.cues = cues;
    for (std::size_t i = 0; i < cues.size(); ++i) in.cueIndexes.push_back(static_cast<int>(i));
    in.needle = 5;
    in.appearanceOf = [texts](const SimpleCue& cue) {
      CueAppearanceContext context;
      context.texts = texts.get();
      return computeCueAppearance(cue, context);
    };
    in.activeAudioIds = {"ov", "pre"};
    in.isCuePlaying = [](const std::string& id) { return id == "ov"; };
    in.texts = texts;
    in.colors = AppTheme::current().colors;
    for (const Window& window : windows) {
      const QSize size = window.size;
      frame->resize(size);
      grid->setScale(window.scale);
      grid->render(in);
      frame->show();
      test::processEventsFor(20);
      const std::string tag = languageCode(lang) + " " + std::to_string(size.width()) + window.suffix;
      ASSERT_FALSE(grid->panelLayout().compact) << tag;
      if (lang != Language::en && lang != Language::pt && lang != Language::zh)
        test::saveScreenshot(*frame,
                             std::string("home_grid_chips_") + languageCode(lang) + "_" + std::to_string(size.width()) +
                                 "x" + std::to_string(size.height()) + window.suffix,
                             size.width(), size.height());
      for (int row : {playingRow, pausedRow, idleRow}) {
        const SimpleCue& cue = cues[static_cast<std::size_t>(row)];
        const QString expected =
            QString::fromStdString(view_rules::panelStatusText(cue, row != idleRow, row == playingRow, *texts));
        const CueGridView::StatusChip chip = grid->statusChip(row);
        const std::string where = tag + " row " + std::to_string(row);
        ASSERT_FALSE(chip.rect.isEmpty()) << where;
        ASSERT_EQ(chip.text.lines.size(), 1) << where;
        EXPECT_EQ(chip.text.lines[0], expected) << where << " is cut";
        // Not below the smallest text the tile writes.
        EXPECT_GE(chip.text.font.pixelSize(), 9) << where;
        EXPECT_LE(QFontMetricsF(chip.text.font).horizontalAdvance(chip.text.lines[0]), chip.rect.width() - 8 + 0.5)
            << where;
        EXPECT_TRUE(grid->tileRect(row).contains(chip.rect)) << where;
        const QRectF pause = grid->pauseButtonRect(row);
        if (row == idleRow) continue;
        ASSERT_FALSE(pause.isEmpty()) << where;
        // The buttons' touch areas stay theirs alone.
        EXPECT_FALSE(chip.rect.intersects(pause)) << where << " runs under the pause button";
        EXPECT_FALSE(chip.rect.intersects(grid->stopButtonRect(row))) << where << " runs under the stop button";
        if (chip.aboveButtons) {
          EXPECT_LE(chip.rect.bottom(), pause.top()) << where;
        } else {
          EXPECT_LE(chip.rect.right(), pause.left()) << where;
        }
      }
      // Where both texts of a running tile fit beside the buttons, its chip stays there; and a
      // pause never moves it, whichever of the two is longer.
      if (size.width() == 1280 && lang != Language::es && lang != Language::fr && lang != Language::it) {
        EXPECT_FALSE(grid->statusChip(pausedRow).aboveButtons) << tag;
        EXPECT_FALSE(grid->statusChip(playingRow).aboveButtons) << tag;
      }
      EXPECT_EQ(grid->statusChip(pausedRow).aboveButtons, grid->statusChip(playingRow).aboveButtons) << tag;
    }
  }
}

TEST_F(HomeCueViewsScreenshots, Stage) {
  state->moveNeedleTo(3, false);
  const_cast<HomePageFields&>(state->fields()).presentationMode = true;
  shoot("home_stage");
  EXPECT_EQ(area->shown(), HomeCueArea::Shown::stage);
}

TEST_F(HomeCueViewsScreenshots, SmallWindow) {
  state->moveNeedleTo(3, false);
  area->setLayoutFlags(true, true);
  area->refresh();
  frame->resize(1024, 600);
  test::processEventsFor(20);
  test::saveScreenshot(*frame, "home_list_1024x600", 1024, 600);
  state->setGridMode(true);
  area->refresh();
  test::processEventsFor(20);
  test::saveScreenshot(*frame, "home_grid_1024x600", 1024, 600);
  EXPECT_EQ(area->gridView().panelLayout().columns, 6);
}

TEST_F(HomeCueViewsScreenshots, LargeWindowInJapanese) {
  area->setTexts([] { return AppLocalizations::forLanguage(Language::ja); });
  state->moveNeedleTo(6, false);
  area->refresh();
  test::saveScreenshot(*frame, "home_list_1920x1080_ja", 1920, 1080);
  EXPECT_EQ(area->listView().cueModel().appearanceAt(6).text.rfind("待機", 0), 0u);
}

// The darkest and lightest of a picture's pixels, as relative luminance.
std::pair<double, double> luminanceRange(const QImage& image) {
  double low = 1, high = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const double l = relativeLuminance(image.pixel(x, y));
      low = std::min(low, l);
      high = std::max(high, l);
    }
  }
  return {low, high};
}

// The row's menu and the list's scroll bar are drawn by the style, outside the themed frame:
// they take the application's theme, dark and light.
TEST_F(HomeCueViewsScreenshots, RowMenuAndScrollBarInTheTheme) {
  for (const char* theme : {"darkBlue", "light"}) {
    AppTheme::setTheme(theme);
    applyApplicationTheme(AppTheme::current().colors);
    applyTheme(frame.get(), AppTheme::current().colors);
    area->refresh();
    test::processEventsFor(30);
    const bool light = isLightBackground(AppTheme::current().colors);

    QScrollBar* bar = area->listView().verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << theme;
    // Its track shows the window behind it; only the handle stands out.
    const QPoint corner = bar->mapTo(frame.get(), QPoint(0, bar->height() - 40));
    const QImage track = frame->grab(QRect(corner, QSize(bar->width(), 30))).toImage();
    const auto [trackLow, trackHigh] = luminanceRange(track);
    if (light) {
      EXPECT_GT(trackLow, 0.6) << theme;
    } else {
      EXPECT_LT(trackHigh, 0.2) << theme;
    }

    area->listView().openMenu(1, frame->mapToGlobal(QPoint(300, 200)));
    test::processEventsFor(30);
    auto* menu = area->listView().findChild<QMenu*>("cueContextMenu");
    ASSERT_NE(menu, nullptr) << theme;
    const QImage picture = menu->grab().toImage();
    // The right margin of the first entry: the menu's own fill, away from its text.
    const double fill = relativeLuminance(picture.pixel(picture.width() - 8, picture.height() / 2));
    if (light) {
      EXPECT_GT(fill, 0.6) << theme;
    } else {
      EXPECT_LT(fill, 0.2) << theme;
    }
    test::saveScreenshot(*frame, std::string("home_list_scrollbar_") + theme, 1280, 720);
    test::saveScreenshot(*menu, std::string("home_row_menu_") + theme);
    menu->close();
    test::processEventsFor(10);
  }
  AppTheme::resetForTesting();
  applyApplicationTheme(AppTheme::current().colors);
}

// A needle row right above an act divider keeps its whole frame: a plain cue, and a
// stop-and-play cue, which would join the row after it if that were a cue.
TEST_F(HomeCueViewsScreenshots, TheNeedleFrameRightAboveAnActDividerIsClosed) {
  std::map<std::string, SimpleCue> demo;
  for (const SimpleCue& cue : demoShow()) demo.emplace(cue.id(), cue);
  const auto act = [](std::string id, std::string title) {
    return cueOf(std::move(id), CueType::actDivider, [&](SimpleCue::Fields& f) { f.title = title; });
  };
  std::vector<SimpleCue> cues;
  for (const char* id : {"act1", "pre", "ov", "broken", "act2", "vol", "sp"}) cues.push_back(demo.at(id));
  cues.push_back(act("act3", "Act Three"));
  for (const char* id : {"finale", "page"}) cues.push_back(demo.at(id));
  load(cues);
  struct Shot {
    const char* id;
    int width, height;
    Language language;
    const char* name;
  };
  const Shot shots[] = {
      {"broken", 1280, 720, Language::en, "home_list_needle_above_divider"},
      {"sp", 1280, 720, Language::en, "home_list_stop_play_above_divider"},
      {"sp", 1024, 600, Language::de, "home_list_stop_play_above_divider_1024x600_de"},
  };
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    area->setTexts([language = shot.language] { return AppLocalizations::forLanguage(language); });
    frame->resize(shot.width, shot.height);
    const int index = *state->document().indexOf(shot.id);
    ASSERT_EQ(state->cues()[static_cast<std::size_t>(index) + 1].type(), CueType::actDivider);
    state->moveNeedleTo(index + 1, false);
    CueListView& list = area->listView();
    area->refresh();
    test::processEventsFor(30);
    const int row = list.cueModel().rowOfCueId(shot.id);
    list.scrollTo(list.cueModel().index(row));
    test::processEventsFor(30);
    EXPECT_FALSE(list.cueModel().marksAt(row).pairedWithNext);
    // The card's bottom edge, halfway across, is drawn in the needle's colour (without the
    // focus, whose ring around the needle row would be seen there too).
    list.clearFocus();
    test::processEventsFor(10);
    const QRectF card = list.delegate().cueParts(list.rowRect(row), row).card;
    const QImage picture = list.viewport()->grab().toImage();
    const QColor edge =
        picture.pixelColor(QPoint(static_cast<int>(card.center().x()), static_cast<int>(card.bottom()) - 3));
    const QColor needle = cue_style::argb(cue_style::kNeedle);
    EXPECT_LT(std::abs(edge.red() - needle.red()) + std::abs(edge.green() - needle.green()) +
                  std::abs(edge.blue() - needle.blue()),
              40)
        << edge.name().toStdString();
    test::saveScreenshot(*frame, shot.name, shot.width, shot.height);
  }
}

}  // namespace
}  // namespace corvane
