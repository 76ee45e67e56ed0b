/*
 * Runs a cell that ends some cues and starts what lies below it. execute leaves the stopping to
 * StopCueHandler, finds its own cell in a copy of the host's list, starts the next visible cell or
 * its chain, then moves the needle past what it started. A finish-loop cell goes to finishLoop
 * instead, which checks the looping target and arms its exit with the next cell's id. Positions
 * are zero-based in the code but one-based in cell labels and needle calls.
 */
#include "app/execution/stop_play_cue_handler.h"

#include <algorithm>

#include "app/audio/i_audio_engine.h"
#include "app/devices/api/sound_mirror_host.h"
#include "app/execution/cue_execution_host.h"
#include "app/models/module_params.h"
#include "app/execution/stop_cue_handler.h"
#include "app/models/cue_automation.h"

namespace corvane {

namespace {

constexpr const char* kTag = "EXEC_STOP_PLAY";
constexpr const char* kNeedsLoop = "Esta troca exige um áudio em loop tocando.";

std::string cell(int index) {
  return "#" + std::to_string(index + 1);
}

}  // namespace

std::optional<int> StopPlayCueHandler::nextVisibleIndex(const std::vector<SimpleCue>& cues, int start) {
  const int size = static_cast<int>(cues.size());
  // A start at or past the end gives no pass and so nullopt, which execute meets when its own cell
  // is last.
  for (int i = std::clamp(start, 0, size); i < size; ++i) {
    if (isVisibleCell(cues[static_cast<std::size_t>(i)])) return i;
  }
  return std::nullopt;
}

Task<CueActionResult> StopPlayCueHandler::execute(SimpleCue cue, int index, CueExecutionHost& host) {
  host.logI(kTag, "⏹▶ StopPlay idx=" + std::to_string(index) + ": parando alvos e disparando célula seguinte");
  if (cue.finishLoop()) {
    const CueActionResult result = co_await finishLoop(cue, index, host);
    co_return result;
  }

  const std::optional<double> fade = cue.fadeOut();
  // Awaited before the list is read, yet spawned audio fades may still be running when the next
  // cell fades in.
  co_await _stop.performStop(cue, host, fade);

  // A snapshot: starting cells may change the host's list under us.
  const std::vector<SimpleCue> cues = host.cues();
  const auto self = std::find_if(cues.begin(), cues.end(), [&](const SimpleCue& c) { return c.id() == cue.id(); });
  // The cell is searched by id because the list may have shifted during the stop: called with
  // index 4 but now at 5, it starts looking at 6. The passed index serves only if the cell is
  // gone.
  const int start = self != cues.end() ? static_cast<int>(self - cues.begin()) + 1 : index + 1;
  const auto next = nextVisibleIndex(cues, start);
  if (!next) {
    host.logI(kTag, "⚠ Sem célula abaixo para disparar (fim da lista)");
    co_return CueActionResult::completed();
  }

  const SimpleCue& first = cues[static_cast<std::size_t>(*next)];
  ExecuteWithDelayOptions withFade;
  withFade.fadeInOverride = cue.fadeIn();
  int end = *next;
  if (effectiveTriggerNextInstant(first)) {
    // The end is inclusive: next 3 and end 5 log "#4 → #6" with 3 cells, a count that includes act
    // dividers.
    end = host.findInstantChainEnd(cues, *next);
    host.logI(kTag, "⚡ StopPlay + Cadeia Simultânea: " + cell(*next) + " → " + cell(end) + " (" +
                        std::to_string(end - *next + 1) + " células)");
    // Hidden cells of a chain start too; only act dividers are stepped over.
    for (int i = *next; i <= end && i < static_cast<int>(cues.size()); ++i) {
      const SimpleCue& c = cues[static_cast<std::size_t>(i)];
      if (c.type() == CueType::actDivider) continue;
      // Only the chain's first cell takes this cue's fade-in; the others start with default
      // options.
      host.executeWithDelay(c.id(), i == *next ? withFade : ExecuteWithDelayOptions{});
    }
  } else {
    host.logI(kTag, "▶ Disparando célula " + cell(*next) + ": " + first.title());
    host.executeWithDelay(first.id(), withFade);
  }

  const std::vector<SimpleCue>& now = host.cues();
  if (!now.empty()) {
    // With end 5 the search begins at 6; finding nothing there, the needle wraps to the first
    // visible cell.
    if (const auto after = nextVisibleIndex(now, end + 1)) {
      host.moveNeedleAndScroll(*after + 1);
      host.logI(kTag, "🎯 Agulha → célula " + cell(*after));
    } else {
      if (const auto firstVisible = nextVisibleIndex(now, 0)) host.moveNeedleAndScroll(*firstVisible + 1);
      host.logI(kTag, "🎯 Agulha → início da lista");
    }
  }
  co_return CueActionResult::completed();
}

Task<CueActionResult> StopPlayCueHandler::finishLoop(SimpleCue cue, int index, CueExecutionHost& host) {
  // A reference is enough here, as nothing in this function suspends.
  const std::vector<SimpleCue>& cues = host.cues();
  std::optional<SimpleCue> target;
  if (cue.targetId()) {
    const auto it =
        std::find_if(cues.begin(), cues.end(), [&](const SimpleCue& c) { return c.id() == *cue.targetId(); });
    if (it != cues.end()) target = *it;
  }
  const auto next = nextVisibleIndex(cues, index + 1);

  if (!target || target->type() != CueType::audio || !target->loop()) {
    host.showTopSnackbar(kNeedsLoop, {.isError = true});
    co_return CueActionResult::completed();
  }
  if (!host.audio().isPlaying(target->id())) {
    const ISoundMirrorHost& mirror = host.soundMirror();
    const auto report = mirror.lastPlaybackReport(target->id());
    // The mirror counts as playing only if it says so and its last report agrees; a missing report
    // means not playing.
    if (!mirror.isCuePlaying(target->id()) || !report || !report->playing) {
      host.showTopSnackbar(kNeedsLoop, {.isError = true});
      co_return CueActionResult::completed();
    }
  }
  if (!next) {
    host.showTopSnackbar("Não há próxima célula para iniciar.", {.isError = true});
    co_return CueActionResult::completed();
  }
  const std::string nextId = cues[static_cast<std::size_t>(*next)].id();
  host.logI(kTag, "🔁 StopPlay: aguardando o fim do loop de \"" + target->title() + "\"");
  host.armLoopExit(target->id(), nextId);
  // The needle rests on the waiting cell itself, not past it as in execute, because that cell has
  // not started yet.
  host.moveNeedleAndScroll(*next + 1);
  co_return CueActionResult::completed();
}

}  // namespace corvane
