// Figures of the home screen's cue list on a 2,000-cue playlist, offscreen:
//   - building the list (model rows, layout and the first paint) from a snapshot;
//   - a needle move: a new snapshot rendered and the changed rows painted;
//   - a progress tick of one running cue, painted;
//   - the whole home page's rebuild after one cue's state changed, painted.
// Goals: the build within one 16 ms frame, a needle move or a tick within 1 ms.
//   QT_QPA_PLATFORM=offscreen ./home_views_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEvent>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/audio_diagnostics.h"
#include "app/home/home_appearance.h"
#include "app/home/views/cue_list_view.h"
#include "app/home/views/home_cue_area.h"
#include "app/home/views/home_page.h"
#include "app/shell/app_theme.h"
#include "app/texts/app_localizations.h"
#include "bench/home/bench_home_screen.h"
#include "tests/home/home_fakes.h"
#include "tests/support/widget_test_env.h"

namespace corvane {
namespace {

constexpr int kCues = 2000;

struct Show {
  Show() {
    texts = std::shared_ptr<const AppLocalizations>(AppLocalizations::forLanguage(Language::en));
    for (int i = 0; i < kCues; ++i) {
      SimpleCue::Fields f;
      f.id = "c" + std::to_string(i);
      f.type = i % 25 == 0 ? CueType::actDivider : i % 7 == 0 ? CueType::stopPlay : CueType::audio;
      f.title = "Cue number " + std::to_string(i);
      f.path = "assets/demo/" + std::to_string(i) + "_take.wav";
      f.targetId = "c1";
      cues.emplace_back(f);
      titles[f.id] = f.title;
    }
    progress["c40"] = std::make_shared<ProgressNotifier>(0.0);
  }
  CueViewInput input(int needle) const {
    CueViewInput in;
    in.cues = cues;
    for (int i = 0; i < kCues; ++i) in.cueIndexes.push_back(i);
    in.needle = needle;
    in.appearanceOf = [this](const SimpleCue& cue) {
      CueAppearanceContext ctx;
      ctx.texts = texts.get();
      ctx.titlesById = &titles;
      return computeCueAppearance(cue, ctx);
    };
    in.progressById = &progress;
    in.countdownById = &countdowns;
    in.texts = texts;
    in.colors = AppTheme::current().colors;
    return in;
  }
  std::vector<SimpleCue> cues;
  std::unordered_map<std::string, std::string> titles;
  std::map<std::string, std::shared_ptr<ProgressNotifier>> progress;
  std::map<std::string, std::shared_ptr<CountdownNotifier>> countdowns;
  std::shared_ptr<const AppLocalizations> texts;
};

const Show& show() {
  static const Show s;
  return s;
}

// Lays out and paints what is dirty, as the next frame would.
void paintNow(QWidget&) {
  QApplication::sendPostedEvents();
  QApplication::processEvents();
}

// The list shown at 1280 x 720 with the needle on the first cue, laid out and painted.
void showList(CueListView& view) {
  view.resize(1280, 720);
  view.show();
  view.render(show().input(1));
  paintNow(view);
}

// Counts the paints of the list's rows, so a figure without one is not mistaken for a fast one.
struct PaintCounter : QObject {
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      area += static_cast<QPaintEvent*>(e)->rect().height();
    }
    return false;
  }
  int paints = 0;
  long area = 0;
};

void BM_ListBuild2000(benchmark::State& state) {
  test::ensureWidgetApplication();
  for (auto _ : state) {
    CueListView view;
    showList(view);
    benchmark::DoNotOptimize(view.cueModel().rows());
  }
}
BENCHMARK(BM_ListBuild2000)->Unit(benchmark::kMillisecond);

void BM_NeedleMove(benchmark::State& state) {
  test::ensureWidgetApplication();
  CueListView view;
  showList(view);
  PaintCounter counter;
  view.viewport()->installEventFilter(&counter);
  int needle = 1;
  for (auto _ : state) {
    needle = needle == 1 ? 2 : 1;
    view.render(show().input(needle));
    paintNow(view);
  }
  state.counters["paints"] = benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
  state.counters["paintedHeight"] = benchmark::Counter(static_cast<double>(counter.area), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NeedleMove)->Unit(benchmark::kMicrosecond);

void BM_ProgressTick(benchmark::State& state) {
  test::ensureWidgetApplication();
  CueListView view;
  showList(view);
  view.scrollTo(view.cueModel().index(40));
  paintNow(view);
  const auto& notifier = show().progress.at("c40");
  PaintCounter counter;
  view.viewport()->installEventFilter(&counter);
  double v = 0;
  for (auto _ : state) {
    v = v >= 1 ? 0.01 : v + 0.01;
    notifier->set(v);
    paintNow(view);
  }
  state.counters["paints"] = benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
  state.counters["paintedHeight"] = benchmark::Counter(static_cast<double>(counter.area), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProgressTick)->Unit(benchmark::kMicrosecond);

// What one frame of a one-row repaint costs by itself (the floor of the two figures above).
void BM_RowRepaintOnly(benchmark::State& state) {
  test::ensureWidgetApplication();
  CueListView view;
  showList(view);
  const QRect row = view.rowRect(2);
  for (auto _ : state) {
    view.viewport()->update(row);
    paintNow(view);
  }
}
BENCHMARK(BM_RowRepaintOnly)->Unit(benchmark::kMicrosecond);

// The home page at 1280 x 720 over the controller (its neighbours faked or idle) with the
// 2,000 cues loaded, laid out and painted.
struct HomeScreen {
  HomeScreen() {
    AudioDiagnostics::instance().resetForTesting();
    HomePageHooks hooks;
    hooks.makeCueArea = [this](CorvaneHomePageState& controller, QWidget* parent) -> QWidget* {
      auto* area = new HomeCueArea(controller, actions, parent);
      area->setTexts([] { return AppLocalizations::forLanguage(Language::en); });
      return area;
    };
    hooks.refreshCueArea = [](QWidget* area) { static_cast<HomeCueArea*>(area)->refresh(); };
    page = std::make_unique<HomePage>(*home.state, loop, std::move(hooks));
    page->resize(1280, 720);
    page->show();
    home.open(show().cues);
    paintNow(*page);
  }
  ~HomeScreen() { page.reset(); }

  ManualLoop loop;
  HomeFakeEngine engine{loop};
  BenchHomeScreen home{loop, engine};
  IgnoredCueListActions actions;
  std::unique_ptr<HomePage> page;
};

// One cue in sight changes (its error mark comes and goes, as a failed preload sets it): the
// controller's posted rebuild renders the page and the next frame paints what changed.
void BM_PageRebuildAfterOneCueChange2000(benchmark::State& state) {
  test::ensureWidgetApplication();
  HomeScreen screen;
  PaintCounter counter;
  screen.page->installEventFilter(&counter);
  for (QWidget* child : screen.page->findChildren<QWidget*>()) child->installEventFilter(&counter);
  const int index = 3;
  for (auto _ : state) {
    const SimpleCue& cue = screen.home.state->document().cues()[index];
    screen.home.state->replaceCueAt(index, cue.copyWith({.hasError = !cue.hasError()}));
    screen.loop.runUntilIdle();
    paintNow(*screen.page);
  }
  state.counters["paints"] = benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
  state.counters["paintedHeight"] = benchmark::Counter(static_cast<double>(counter.area), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PageRebuildAfterOneCueChange2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
