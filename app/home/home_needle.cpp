// The needle: its moves with the rules for hidden cells and act dividers, the preparation of
// the cell under it and the look-ahead, keeping it in sight, and BACK.
#include <algorithm>
#include <cmath>

#include "app/audio/audio_memory_manager.h"
#include "app/audio/i_audio_engine.h"
#include "base/async.h"
#include "app/execution/show_guardian_service.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"
#include "app/state/playlist_bloc.h"
#include "app/texts/app_localizations.h"

namespace corvane {

namespace {

// Moves the needle and readies what it lands on. A move places it in the transport, tells the
// playlist bloc, scrolls if asked and starts a task that preloads the cell, then the sound cells
// after it. Each preparation carries a sequence number, and a newer one makes older ones stop
// after their waits. Needle positions count from 1 while cell indices count from 0, so the code
// keeps converting between them.
constexpr Millis kScrollMs = 300;
constexpr Millis kReturnScrollMs = 100;
constexpr double kNeedleAt = 0.4;  // of the visible height

bool isSoundCell(const SimpleCue& cue) {
  return cue.type() == CueType::audio && !cue.path().empty();
}

}  // namespace

// With 5 cells, position 9 becomes 5 and 0 becomes 1; an empty list gives 1. A hidden target is
// swapped for the next visible one, and when there is none the needle stays. forcePrepare repeats
// the steps for an unchanged position, which would otherwise return early.
void CorvaneHomePageState::moveNeedleTo(int position, bool scroll, bool forcePrepare) {
  if (!_mounted) return;
  const int count = cueCount();
  int p = std::clamp(position, 1, std::max(count, 1));
  if (count > 0 && !home_rules::isVisible(_doc.cues()[static_cast<std::size_t>(p - 1)])) {
    const auto visible = home_rules::nextVisibleIndexWrapping(_doc.cues(), p - 1, 1);
    if (!visible) return;
    p = *visible + 1;
  }
  if (_transport.needle() == p && !forcePrepare) return;
  _transport.placeNeedle(p);
  requestRebuild();
  _deps.playlistBloc->add(CurrentIndexChanged{p});
  if (scroll) scrollToNeedle(false);
  if (count == 0) return;

  // Taking a new number outdates preparations still waiting, since they compare their own with
  // this counter.
  const std::int64_t sequence = ++_f.prepareSequence;
  logI("PREPARE", "Agulha em #" + std::to_string(p) + ". Preparando célula para execução...");
  // Keeps the players around the needle out of the engine's eviction.
  _audio.memoryManager().setCurrentIndex(p - 1);
  Task<void> preparing = prepareNeedleCell(sequence, p - 1);
  spawn(std::move(preparing));
}

Task<void> CorvaneHomePageState::prepareNeedleCell(std::int64_t sequence, int index) {
  const AliveToken alive = _alive.token();
  if (index < 0 || index >= cueCount()) co_return;
  const SimpleCue cue = _doc.cues()[static_cast<std::size_t>(index)];
  // The alive check comes first, so the callback does not read a destroyed state; it answers -1
  // then.
  std::function<std::int64_t()> generation = [this, alive] { return alive ? _f.prepareSequence : -1; };
  std::vector<SimpleCue> only{cue};
  Task<std::map<std::string, GuardianResult>> preloading =
      _guardian.preloadAhead(_audio, std::move(only), generation, sequence);
  const std::map<std::string, GuardianResult> results = co_await std::move(preloading);
  if (!alive || !_mounted || _f.prepareSequence != sequence) co_return;

  // The list may have been edited during the wait, so the result counts only if the same cue still
  // sits at this index.
  if (index < cueCount() && _doc.cues()[static_cast<std::size_t>(index)].id() == cue.id()) {
    const SimpleCue current = _doc.cues()[static_cast<std::size_t>(index)];
    const auto found = results.find(cue.id());
    if (isSoundCell(current) && found != results.end()) {
      if (found->second == GuardianResult::success && current.hasError()) {
        replaceCueAt(index, current.copyWith({.hasError = false}));
        logI("PRELOAD", "✅o. Recuperado: " + current.title());
      } else if (found->second == GuardianResult::success) {
        logI("PRELOAD", "✅o. Pronto: " + current.title());
      } else if (found->second == GuardianResult::failure && !current.hasError() && !_audio.isPlaying(cue.id())) {
        // A cue that is playing is not marked as failed, and one already marked is not written
        // again.
        replaceCueAt(index, current.copyWith({.hasError = true}));
        logE("PRELOAD", "❌O Falha: " + current.title());
      }
    }
  }

  const int lookAhead = _guardian.config().lookAhead;
  std::vector<SimpleCue> ahead;
  bool turnPageAhead = false;
  // With index 4 and a look-ahead of 3 this visits indices 5, 6 and 7. Cells without sound use up
  // the window too.
  for (int k = index + 1; k <= index + lookAhead && k < cueCount(); ++k) {
    const SimpleCue& c = _doc.cues()[static_cast<std::size_t>(k)];
    if (isSoundCell(c)) ahead.push_back(c);
    if (c.type() == CueType::turnPage) turnPageAhead = true;
  }
  if (!ahead.empty()) {
    const std::size_t n = ahead.size();
    Task<std::map<std::string, GuardianResult>> warming =
        _guardian.preloadAhead(_audio, std::move(ahead), generation, sequence);
    spawn(discarding(std::move(warming)));
    logI("LOOKAHEAD", "Precarregando " + std::to_string(n) + " cues (lookahead=" + std::to_string(lookAhead) + ")");
  }
  if (turnPageAhead) {
    Task<void> warming = warmNextPlaylist(sequence);
    spawn(std::move(warming));
  }
}

Task<void> CorvaneHomePageState::warmNextPlaylist(std::int64_t sequence) {
  const AliveToken alive = _alive.token();
  if (!_deps.navigation) co_return;
  Task<std::optional<SimpleCue>> finding = _deps.navigation->firstCueOfNextPlaylist(_doc.currentPlaylistId());
  const std::optional<SimpleCue> first = co_await std::move(finding);
  if (!alive || !first || !_mounted || _f.prepareSequence != sequence) co_return;
  Task<GuardianResult> preloading = _guardian.preload(_audio, *first);
  spawn(discarding(std::move(preloading)));
  logI("TURNPAGE_WARM", "🔥 Preload warming: \"" + first->title() + "\" da próxima playlist");
}

void CorvaneHomePageState::moveNeedleToCue(int index) {
  // An index outside the list selects nothing, yet the needle still moves, clamped to the nearest
  // end.
  if (index >= 0 && index < cueCount()) _transport.select(_doc.cues()[static_cast<std::size_t>(index)].id());
  moveNeedleTo(index + 1, false);
}

// Moves the needle and lets the selection follow it, unless the selected cue is in the list and
// still active as audio; then the selection stays on that cue. A hidden cell under the needle is
// not selected.
void CorvaneHomePageState::standBy(int position, bool scroll, bool forcePrepare) {
  if (!_mounted) return;
  const int count = cueCount();
  moveNeedleTo(std::clamp(position, 1, std::max(count, 1)), scroll, forcePrepare);
  // Without a cell GO can run the needle did not move, and may be left past the end.
  if (_transport.needle() > std::max(count, 1)) clampNeedle();
  if (count == 0) return;
  const SimpleCue& standing = _doc.cues()[static_cast<std::size_t>(_transport.needle() - 1)];
  if (!home_rules::isVisible(standing)) return;
  const std::optional<std::string>& shown = _transport.selectedCueId();
  if (shown && *shown == standing.id()) return;
  if (shown && indexOfCue(*shown)) {
    const std::vector<std::string> active = activeAudioCueIds();
    if (std::find(active.begin(), active.end(), *shown) != active.end()) return;
  }
  _transport.select(standing.id());
  requestRebuild();
}

void CorvaneHomePageState::clampNeedle() {
  if (_doc.cues().empty()) {
    _transport.placeNeedle(1);
  } else {
    _transport.placeNeedle(std::clamp(_transport.needle(), 1, cueCount()));
  }
  // The holder would drop an equal state anyway, after copying the whole list to find out.
  if (_deps.playlistBloc->state().currentIndex() != _transport.needle()) _deps.playlistBloc->add(CurrentIndexChanged{_transport.needle()});
}

// The needle is stored with the offset because scrollToNeedle returns there only if the needle is
// at the same position.
void CorvaneHomePageState::recordListScroll(double offset) {
  _f.pendingScrollOffset = offset;
  _f.pendingScrollNeedle = _transport.needle();
}

// Tries in order the recorded offset, the measured row and, for a row not yet built, an estimate
// when animating or paging when snapping. A snap discards the recorded offset instead of using it.
void CorvaneHomePageState::scrollToNeedle(bool snap) {
  HomeListView* view = _view;
  if (!_mounted || !view || !view->hasScrollPosition() || _doc.cues().empty()) return;
  const int count = cueCount();
  // Where the operator scrolled while the needle stayed: the list goes back there.
  if (!snap && _f.pendingScrollOffset && _f.pendingScrollNeedle && *_f.pendingScrollNeedle == _transport.needle() &&
      _transport.needle() >= 1 && _transport.needle() <= count) {
    const double offset = *_f.pendingScrollOffset;
    _f.pendingScrollOffset.reset();
    _f.pendingScrollNeedle.reset();
    view->animateTo(offset, kReturnScrollMs, ScrollCurve::easeOut);
    return;
  }
  _f.pendingScrollOffset.reset();
  _f.pendingScrollNeedle.reset();

  const int i = _transport.needle() - 1;
  const double viewport = view->viewportHeight();
  const double lo = view->minScrollExtent();
  const double hi = view->maxScrollExtent();
  // std::clamp needs a lower bound that is not above the upper one, hence the inner max.
  const auto clampOffset = [&](double v) { return std::clamp(v, lo, std::max(lo, hi)); };

  if (const auto row = view->rowGeometry(i)) {
    // With a viewport of 600, a row at 400 of height 80 has its centre at 440. The needle line is
    // at 240, so the list scrolls 200 further.
    const double dy = row->top + row->height / 2 - kNeedleAt * viewport;
    if (std::abs(dy) < (snap ? 0.5 : 4.0)) return;
    const double target = clampOffset(view->scrollOffset() + dy);
    if (snap) {
      view->jumpTo(target);
    } else {
      view->animateTo(target, kScrollMs, ScrollCurve::easeOutCubic);
    }
    return;
  }
  if (!snap) {
    // An average height stands in for the unbuilt row: hi 1400 plus viewport 600 over 20 rows is
    // 100, so i = 10 aims at 1000 - 240 = 760.
    const double rowHeight = (hi + viewport) / count;
    view->animateTo(clampOffset(i * rowHeight - kNeedleAt * viewport), kScrollMs, ScrollCurve::easeOutCubic);
    return;
  }
  // Snapping to a row that is not built: page towards it until it is, then snap.
  const auto built = view->firstBuiltRow();
  if (!built) return;
  const double from = view->scrollOffset();
  const double to = clampOffset(i < *built ? from - viewport : from + viewport);
  // At the end of the extent paging gets no closer; without this exit it would repeat frame after
  // frame.
  if (to == from) return;
  view->jumpTo(to);
  // The rows around the new offset are known only after layout, so the search resumes then; a
  // needle moved meanwhile ends it.
  view->afterNextFrame([this, alive = _alive.token(), i] {
    if (alive && _mounted && _transport.needle() == i + 1) scrollToNeedle(true);
  });
}

std::optional<SimpleCue> CorvaneHomePageState::findCueById(const std::string& cueId) {
  if (const auto i = _doc.indexOf(cueId)) return _doc.cues()[static_cast<std::size_t>(*i)];
  return std::nullopt;
}

void CorvaneHomePageState::goBack() {
  showCommandFlash(HomeCommandFlashType::back);
  if (_doc.cues().empty()) return;
  // The needle counts from 1, so at position 5 the backward search starts from index 3, the cell
  // just before it.
  const auto target = home_rules::nextVisibleIndexWrapping(_doc.cues(), _transport.needle() - 2, -1);
  if (!target) return;
  moveNeedleTo(*target + 1, true);
  showNotice(NoticeText::of(&AppLocalizations::positioned, _doc.cues()[static_cast<std::size_t>(*target)].title()));
}

// The result -1 covers both no selection and a selected cue that is no longer in the list.
int CorvaneHomePageState::indexOfDockedCue() const {
  if (!_transport.selectedCueId()) return -1;
  const auto index = indexOfCue(*_transport.selectedCueId());
  return index ? *index : -1;
}

}  // namespace corvane
