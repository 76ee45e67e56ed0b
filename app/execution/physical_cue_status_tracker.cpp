/*
 * Keeps the current status, the list of scheduled ones and the expiry timer in step. An update
 * stops the timer, edits the list according to the new state, publishes the value and may arm the
 * timer again. A STOP sends the scheduled entries back through that same path, and a separate
 * function maps a cue's result to a state.
 */
#include "app/execution/physical_cue_status_tracker.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace corvane {

std::string PhysicalCueExecutionStatus::toString() const {
  // Division truncates toward zero, so negative times need one second less to round down: -1 ms
  // gives -1, while -1000 ms, with no remainder, also gives -1.
  const std::time_t seconds = static_cast<std::time_t>(updatedAtWallMs / 1000 - (updatedAtWallMs % 1000 < 0 ? 1 : 0));
  std::tm local{};
  localtime_r(&seconds, &local);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return "#" + std::to_string(cellNumber) + " \"" + title + "\" → " + std::string(physicalStateLabel(state)) + " (" +
         detail + ") @ " + clock;
}

PhysicalCueStatusTracker::PhysicalCueStatusTracker(Loop& loop) : _loop(loop) {}

PhysicalCueStatusTracker::~PhysicalCueStatusTracker() {
  _expiry.cancel();
}

void PhysicalCueStatusTracker::update(PhysicalCueStatusPtr status) {
  if (_disposed || !status) return;
  _expiry.cancel();
  _expiry = {};
  const auto it =
      std::find_if(_pending.begin(), _pending.end(), [&](const auto& e) { return e.first == status->cueId; });
  // Rescheduling a cue replaces its entry in place and keeps its position; any other state takes
  // the cue off the list.
  if (status->state == PhysicalCueExecutionState::agendada) {
    if (it != _pending.end())
      it->second = status;
    else
      _pending.emplace_back(status->cueId, status);
  } else if (it != _pending.end()) {
    _pending.erase(it);
  }
  // The list is settled before listeners are told, so one that reads pending() already sees the
  // change.
  setValue(status);
  if (status->state == PhysicalCueExecutionState::naoEnviado) {
    // Only the very status that armed the timer may expire: a newer one cancels it first,
    // and the identity test guards against a timer that fires in the same turn.
    std::weak_ptr<const PhysicalCueExecutionStatus> armedFor = status;
    _expiry = _loop.after(kNotSentExpiryMs, [this, armedFor] {
      if (armedFor.lock() == _value && _value) reset();
    });
  }
}

void PhysicalCueStatusTracker::update(std::string cueId, std::string title, int cellNumber,
                                      PhysicalCueExecutionState state, std::string detail) {
  update(std::make_shared<const PhysicalCueExecutionStatus>(PhysicalCueExecutionStatus{
      std::move(cueId), std::move(title), cellNumber, state, std::move(detail), _loop.wallNow()}));
}

void PhysicalCueStatusTracker::cancelAll() {
  if (_pending.empty()) return;
  // The list is moved out first because update erases from _pending, which would invalidate this
  // loop's iterators. With A and B scheduled, listeners hear both cancellations in order; B stays
  // as the value and its expiry is the one left armed.
  auto pending = std::move(_pending);
  _pending.clear();
  const std::int64_t at = _loop.wallNow();
  for (const auto& [id, old] : pending) {
    update(std::make_shared<const PhysicalCueExecutionStatus>(PhysicalCueExecutionStatus{
        old->cueId, old->title, old->cellNumber, PhysicalCueExecutionState::naoEnviado, "cancelada pelo STOP", at}));
  }
}

void PhysicalCueStatusTracker::reset() {
  _expiry.cancel();
  _expiry = {};
  _pending.clear();
  setValue(nullptr);
}

// Listeners are dropped without a last notice, and the value stays readable.
void PhysicalCueStatusTracker::dispose() {
  _expiry.cancel();
  _expiry = {};
  _listeners.clear();
  _disposed = true;
}

void PhysicalCueStatusTracker::setValue(PhysicalCueStatusPtr status) {
  _value = std::move(status);
  _listeners.notify(_value);
}

PhysicalCueExecutionState physicalStateForResult(const CueActionResult& result, bool stoppedDuringConfirmation) {
  // A STOP outranks the result, even a successful one.
  if (stoppedDuringConfirmation) return PhysicalCueExecutionState::naoConfirmado;
  const auto* failed = result.as<CueActionFailed>();
  if (!failed) return PhysicalCueExecutionState::confirmado;
  // ASCII lower-casing is enough: every keyword is ASCII, and multi-byte letters of the
  // message keep their bytes, so they can never fake a match.
  std::string text = failed->message;
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto has = [&](const char* word) { return text.find(word) != std::string::npos; };
  // The first matching group wins, so message wording decides the state: "Motor DC interrompido
  // antes de executar" is not confirmed, "Motor DC 3 offline" is rejected, and "Selecione dois
  // motores DC diferentes" counts as not sent.
  if (has("expired") || has("supersededbystop") || has("interrompid")) return PhysicalCueExecutionState::naoConfirmado;
  if (has("offline") || has("encontrad") || has("nenhuma acao configurada"))
    return PhysicalCueExecutionState::rejeitado;
  return PhysicalCueExecutionState::naoEnviado;
}

}  // namespace corvane
