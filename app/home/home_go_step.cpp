// One GO step on the cell under the needle: cells GO passes over, locked cells, instant
// chains, the start of the cell and the needle advance 150 ms later.
#include "base/async.h"
#include "app/home/corvane_home_page_state.h"
#include "app/home/home_cell_rules.h"
#include "app/models/cue_automation.h"

namespace corvane {

// A cell that GO does not run moves the needle on and the step calls itself for the new cell, so
// one press still reaches a cell to run. The answer true means the step was handled, not that
// something sounded: an empty list also gives true.
Task<bool> CorvaneHomePageState::goStep() {
  const AliveToken alive = _alive.token();
  // The index below is taken straight from the needle, so both the clamp and the empty check must
  // come before it.
  clampNeedle();
  if (_doc.cues().empty()) {
    showCommandFlash(HomeCommandFlashType::go);
    co_return true;
  }
  const int i = _transport.needle() - 1;
  // A copy, because the cell is still read after calls that may change the list.
  const SimpleCue cue = _doc.cues()[static_cast<std::size_t>(i)];

  bool passOver = false;
  if (home_rules::isHidden(cue)) {
    // Only a cell GO can run counts as the way on: a hidden cell followed by nothing but act
    // dividers is the end of the list, and must not wrap round to the first cell.
    if (const auto target = home_rules::nextVisibleIndexFrom(_doc.cues(), i)) {
      const int before = _transport.needle();
      moveNeedleTo(*target + 1, true);
      // If the needle did not move, calling the step again would meet the same hidden cell without
      // end, so that case goes to the end of the list instead.
      if (_transport.needle() != before) {
        Task<bool> again = goStep();
        const bool ran = co_await std::move(again);
        co_return ran;
      }
    }
    Task<bool> ending = endOfList();
    const bool ended = co_await std::move(ending);
    co_return ended;
  }
  if (cue.type() == CueType::actDivider) {
    logI("GO_ACT_DIVIDER", "🎭 Separador de Ato \"" + cue.title() + "\" — pulando para próxima cue...");
    passOver = true;
  } else if (cue.type() == CueType::vision) {
    logI("GO_VISION", "Vision indisponível nesta versão — pulando \"" + cue.title() + "\".");
    passOver = true;
  }
  if (passOver) {
    if (const auto next = home_rules::nextVisibleIndexFrom(_doc.cues(), i + 1)) {
      moveNeedleTo(*next + 1, true);
      Task<bool> again = goStep();
      const bool ran = co_await std::move(again);
      co_return ran;
    }
    Task<bool> ending = endOfList();
    const bool ended = co_await std::move(ending);
    co_return ended;
  }

  // Hidden and passed-over cells have returned by now, so only a cell that is about to run is
  // reported.
  if (_deps.cueTriggered) _deps.cueTriggered(std::string(cueTypeName(cue.type())));
  // Tested before the instant chain, so a locked cell starts alone even if it is set to trigger
  // the next one, and the following GO finds the needle still on it.
  if (cue.isLocked()) {
    logI("GO_LOCK", " Célula TRAVADA. Executando sem avançar.");
    executeWithDelay(cue.id());
    co_return true;
  }
  if (effectiveTriggerNextInstant(cue)) {
    Task<bool> chain = runInstantChain(i);
    const bool ran = co_await std::move(chain);
    co_return ran;
  }

  // Read before the cell starts: if the start itself changes the epoch, the advance scheduled with
  // the old value is dropped.
  const std::int64_t epoch = delayEpoch();
  executeWithDelay(cue.id());
  // Starting the cell may have ended this page, and no member may be touched after that.
  if (!alive) co_return true;
  if (cue.type() == CueType::pause) {
    logI("GO_PAUSE", "⏸️ Célula Pause - Agulha NÃO avança automaticamente");
  } else if (cue.type() == CueType::stopPlay) {
    logI("GO_STOP_PLAY", "⏹▶ StopPlay - Agulha gerenciada internamente");
  } else {
    scheduleNeedleAdvance(i, cue.id(), epoch);
  }
  co_return true;
}

// The pending advance is valid only if nothing intervened: same epoch, needle still on the cell,
// and the same cue still at that index. For index 3 the needle must read 4; if the operator has
// moved it to 6 meanwhile, the advance is dropped and their choice stands.
bool CorvaneHomePageState::canAdvanceNeedle(int index, const std::string& cueId, std::int64_t epoch) const {
  return _mounted && delayEpoch() == epoch && _transport.needle() == index + 1 && index < cueCount() &&
         _doc.cues()[static_cast<std::size_t>(index)].id() == cueId;
}

void CorvaneHomePageState::scheduleNeedleAdvance(int index, const std::string& cueId, std::int64_t epoch) {
  const bool isLast = index == cueCount() - 1;
  // For the last cell the page turn is decided now, as the cell starts.
  const bool turnPage = isLast && hasNextPlaylist();
  // The id is captured by copy, since the caller's reference may be gone when the timer fires.
  afterAlive(kNeedleAdvanceMs, [this, index, cueId, epoch, isLast, turnPage] {
    if (!canAdvanceNeedle(index, cueId, epoch)) return;
    if (isLast) {
      if (turnPage) {
        Task<bool> turning = showNavigateNext();
        spawn(discarding(std::move(turning)));
      } else {
        moveNeedleTo(1, true);
      }
      return;
    }
    // The search runs when the timer fires, so it sees the list as it is then. A cell that is not
    // last can still have no visible cell after it, which is treated as the end of the list.
    if (const auto next = home_rules::nextVisibleIndexFrom(_doc.cues(), index + 1)) {
      moveNeedleTo(*next + 1, true);
    } else if (hasNextPlaylist()) {
      Task<bool> turning = showNavigateNext();
      spawn(discarding(std::move(turning)));
    } else {
      moveNeedleTo(1, true);
    }
  });
}

Task<bool> CorvaneHomePageState::endOfList() {
  if (hasNextPlaylist()) {
    Task<bool> turning = showNavigateNext();
    co_await std::move(turning);
  } else {
    moveNeedleTo(1, true);
  }
  co_return true;
}

// Both ends of the chain are indexes from 0 and the end is included.
Task<bool> CorvaneHomePageState::runInstantChain(int index) {
  if (index < 0 || index >= cueCount()) co_return false;
  const int end = home_rules::findInstantChainEnd(_doc.cues(), index);
  logI("INSTANT_CHAIN", "⚡ Disparo Simultâneo: células #" + std::to_string(index + 1) + " → #" +
                            std::to_string(end + 1) + " (" + std::to_string(end - index + 1) + " células)");
  const SimpleCue first = _doc.cues()[static_cast<std::size_t>(index)];
  // Counted before any cell starts, so the test for a cell after the chain uses the list in which
  // the chain was found.
  const int count = cueCount();
  // With a short enough delay, or a wait cell in front, the whole range is started now. Otherwise
  // only the first cell is started here, with the option that ties the rest to the expiry of its
  // delay.
  if (first.delayMs() <= kImmediateDelayMs || first.type() == CueType::wait) {
    fireCueRange(index, end);
  } else {
    executeWithDelay(first.id(), {.fireInstantChainOnDelayExpiry = true});
  }
  // The needle moves at once: the chain is under way, whenever its first cell starts.
  if (end + 2 <= count) {
    // end + 2 is the needle position of the cell after the chain. A chain ending at index 4 of 8
    // cells moves the needle to 6; one ending at index 7 would need 9 and goes to the end of the
    // list.
    moveNeedleTo(end + 2, true);
  } else {
    Task<bool> ending = endOfList();
    co_await std::move(ending);
  }
  co_return true;
}

void CorvaneHomePageState::fireCueRange(int start, int end, bool executeFirstNow,
                                        std::optional<double> fadeInOverride) {
  // Ids first: starting one cell may change the list under the loop.
  std::vector<std::string> ids;
  for (int k = std::max(start, 0); k <= end && k < cueCount(); ++k) {
    const SimpleCue& cue = _doc.cues()[static_cast<std::size_t>(k)];
    // A divider leaves an empty id rather than no entry, so position 0 below still means the first
    // cell of the range and no later cell inherits its special treatment.
    ids.push_back(cue.type() == CueType::actDivider ? std::string() : cue.id());
  }
  for (std::size_t n = 0; n < ids.size(); ++n) {
    if (ids[n].empty()) continue;
    const bool isFirst = n == 0;
    if (isFirst && executeFirstNow) {
      // executeCue takes an index, so the id is looked up again, and a cue no longer in the list
      // is skipped.
      const auto index = indexOfCue(ids[n]);
      if (!index) continue;
      Task<std::optional<CueActionResult>> running = executeCue(*index, {.fadeInOverride = fadeInOverride});
      spawn(discarding(std::move(running)));
    } else {
      // Cells after the first go through their own delay and never receive the fade override.
      ExecuteWithDelayOptions options;
      if (isFirst) options.fadeInOverride = fadeInOverride;
      executeWithDelay(ids[n], options);
    }
  }
}

}  // namespace corvane
