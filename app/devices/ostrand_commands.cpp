// The module-command protocol of the controller link: frames out with their sequence numbers,
// one turn at a time (a STOP first), each answered, expired or failed once; and what the
// controller notifies (its controls, its status, its buttons).
#include "app/devices/ostrand_client.h"

#include <utility>

#include "app/devices/device_error.h"
#include "base/async.h"

namespace corvane {

namespace {

// The module index comes from the record handed over with the command, so a result still names its
// module after the list of controls has been cleared or refilled.
CorvaneModuleCommandResult resultFor(const OstrandControlRecord& control, CorvaneModuleCommand command,
                                     CorvaneModuleCommandState state) {
  return CorvaneModuleCommandResult{control.moduleIndex, command, state};
}

}  // namespace

// Sequence numbers run from 1 to 65535: after 65535 the mask gives 0, which is replaced by 1. A
// number still in _pendingCommands is passed over, because handleFrame matches an ack to its
// command by this number alone. The loop needs at least one free number to end.
int OstrandClient::nextFrameSequence() {
  do {
    _frameSequence = (_frameSequence + 1) & 0xFFFF;
    if (_frameSequence == 0) _frameSequence = 1;
  } while (_pendingCommands.contains(_frameSequence));
  return _frameSequence;
}

// Checks the arguments, then stamps the command with a sequence number, the module's stop
// generation and the time. A priority command goes straight to writeStep, past those waiting for a
// turn; the others reach it through queued.
Task<CorvaneModuleCommandResult> OstrandClient::sendModuleCommand(CorvaneModuleCommand command,
                                                                  OstrandControlRecord control,
                                                                  ModuleCommandArgs args) {
  const NormalizedModuleArgs normalized = normalizeModuleArgs(command, args);
  // A missing or bad pin is answered at once, before a sequence number, a stop generation or a
  // turn is used. Listeners hear of this rejection like any other result.
  if (needsValidPin(command) && !normalized.pinValid()) {
    const CorvaneModuleCommandResult rejected = resultFor(control, command, CorvaneModuleCommandState::rejected);
    emitCommandResult(rejected);
    co_return rejected;
  }
  // The generation is read before a priority command raises it. With generation 3, two waiting
  // commands carry 3; a STOP stores 4, so both find 4 at their turn and end as superseded, while a
  // command sent afterwards reads 4 and goes out. The STOP itself carries the old 3, which is why
  // writeStep leaves priority commands out of the comparison.
  const int generation = _stopGenerations[control.moduleIndex];
  if (normalized.priority) _stopGenerations[control.moduleIndex] = generation + 1;
  const int sequence = nextFrameSequence();
  const Millis queuedAt = _loop.now();
  if (normalized.priority) {
    Task<CorvaneModuleCommandResult> step = writeStep(command, control, normalized, sequence, generation, queuedAt);
    CorvaneModuleCommandResult result = co_await std::move(step);
    co_return result;
  }
  Task<CorvaneModuleCommandResult> waiting = queued(command, control, normalized, sequence, generation, queuedAt);
  CorvaneModuleCommandResult result = co_await std::move(waiting);
  co_return result;
}

Task<CorvaneModuleCommandResult> OstrandClient::queued(CorvaneModuleCommand command, OstrandControlRecord control,
                                                       NormalizedModuleArgs args, int sequence, int generation,
                                                       Millis queuedAt) {
  // A copy of the shared flag outlives the client. After a co_await the client may be gone, so the
  // flag is read before any member is touched.
  std::shared_ptr<bool> alive = _alive;
  Task<TurnQueue::Turn> taking = _commandQueue.take();
  // The turn is held until writeStep has its final state, so the next ordinary command waits for
  // the answer or expiry of this one, not just for its write.
  TurnQueue::Turn turn = co_await std::move(taking);
  if (!*alive) co_return resultFor(control, command, CorvaneModuleCommandState::deliveryFailed);
  Task<CorvaneModuleCommandResult> step = writeStep(command, control, args, sequence, generation, queuedAt);
  CorvaneModuleCommandResult result = co_await std::move(step);
  co_return result;  // the turn passes on as it goes out of scope, also after a failure
}

// Settles on one state: superseded by a STOP, deliveryFailed when there is no usable link or the
// control is absent, or else what the pending outcome is settled with. That outcome can come from
// the ack in handleFrame, the expiry timer, a failed write or failPendingCommands.
Task<CorvaneModuleCommandResult> OstrandClient::writeStep(CorvaneModuleCommand command,
                                                          OstrandControlRecord control, NormalizedModuleArgs args,
                                                          int sequence, int generation, Millis queuedAt) {
  std::shared_ptr<bool> alive = _alive;
  _lastQueueWaitMs = _loop.now() - queuedAt;
  const Millis writeStart = _loop.now();
  CorvaneModuleCommandState state = CorvaneModuleCommandState::deliveryFailed;
  // Compared when the turn comes, not when the command was queued, so a STOP sent during the wait
  // still catches it.
  if (!args.priority && _stopGenerations[control.moduleIndex] != generation) {
    state = CorvaneModuleCommandState::supersededByStop;
  } else if (!_disposed && _central && _connectedDeviceId && linked() && control.present) {
    // Registered before the write: the module may answer before the write is acknowledged.
    auto pending = std::make_shared<Pending>(Pending{control, command, OneShot<CorvaneModuleCommandState>(_loop), {}});
    _pendingCommands[sequence] = pending;
    Bytes frame = buildControllerFrame(moduleCommandPayload(command, control.controlId, args), sequence);
    std::string deviceId = *_connectedDeviceId;
    std::string service(kOstrandServiceUuid);
    std::string characteristic(kOstrandCommandCharacteristicUuid);
    _lastFrameAt = _loop.now();
    Task<BluetoothLeWriteResult> writing =
        _central->writeWithResponse(std::move(deviceId), std::move(service), std::move(characteristic), std::move(frame));
    BluetoothLeWriteResult written = co_await std::move(writing);
    if (!*alive) co_return resultFor(control, command, CorvaneModuleCommandState::deliveryFailed);
    if (!written.ok) {
      logLine("module command write failed: " + written.error);
      // An ack or failPendingCommands may have removed the entry during the write, and the number
      // may since belong to another command. Comparing the pointers makes sure only this command's
      // entry is erased.
      if (auto it = _pendingCommands.find(sequence); it != _pendingCommands.end() && it->second == pending) {
        _pendingCommands.erase(it);
      }
      pending->outcome.settle(CorvaneModuleCommandState::deliveryFailed);
    } else if (!pending->outcome.isSettled()) {
      std::weak_ptr<bool> weakAlive = _alive;
      // The time to expiry runs from the acknowledged write, and no timer is started if the module
      // has already answered. The callback holds a weak flag because it may fire after the client
      // is gone.
      pending->expiry = _loop.after(kCommandExpiryMs, [this, weakAlive, sequence, pending] {
        if (!weakAlive.lock()) return;
        if (auto it = _pendingCommands.find(sequence); it != _pendingCommands.end() && it->second == pending) {
          _pendingCommands.erase(it);
        }
        pending->outcome.settle(CorvaneModuleCommandState::expired);
      });
    }
    Task<CorvaneModuleCommandState> answer = pending->outcome.take();
    state = co_await std::move(answer);
    pending->expiry.cancel();
    if (!*alive) co_return resultFor(control, command, state);
  }
  // Superseded and undeliverable commands come through here too, so listeners get a result for
  // them as well.
  const CorvaneModuleCommandResult result = resultFor(control, command, state);
  emitCommandResult(result);
  // Spans the write, the wait for the module's answer and the listeners' own run, not the write
  // alone.
  _lastWriteMs = _loop.now() - writeStart;
  co_return result;
}

void OstrandClient::emitCommandResult(const CorvaneModuleCommandResult& result) {
  if (_disposed) return;
  // Listeners are called from a copy, since one may add or remove listeners while it runs and
  // would otherwise invalidate the loop.
  auto listeners = _resultListeners;
  for (auto& [id, listener] : listeners) listener(result);
  notifyListeners();
}

// The entries are moved out before they are settled, so that code woken by a settle can register
// new commands without changing the map being walked. The clear matters because a moved-from map
// is not guaranteed to be empty.
void OstrandClient::failPendingCommands() {
  auto pending = std::move(_pendingCommands);
  _pendingCommands.clear();
  for (auto& [sequence, command] : pending) {
    command->expiry.cancel();
    command->outcome.settle(CorvaneModuleCommandState::deliveryFailed);
  }
}

// Unlike writeStep it registers nothing to wait for an answer, and reports a missing adapter or a
// failed write by throwing DeviceError.
Task<void> OstrandClient::writeFrame(std::string deviceId, Bytes frame) {
  if (!_central) throw DeviceError(DeviceErrorKind::state, "no adapter");
  std::string service(kOstrandServiceUuid);
  std::string characteristic(kOstrandCommandCharacteristicUuid);
  _lastFrameAt = _loop.now();
  Task<BluetoothLeWriteResult> writing =
      _central->writeWithResponse(std::move(deviceId), std::move(service), std::move(characteristic), std::move(frame));
  BluetoothLeWriteResult written = co_await std::move(writing);
  if (!written.ok) throw DeviceError(DeviceErrorKind::socket, written.error);
}

Task<void> OstrandClient::requestControlList() {
  if (!_connectedDeviceId) co_return;
  // Emptied before asking, because handleFrame only adds or replaces controls: one that is no
  // longer reported would otherwise stay in the list.
  _controls.clear();
  Bytes frame = encodeOstrandCommand(OstrandCommand::requestControlList, nextFrameSequence());
  std::string deviceId = *_connectedDeviceId;
  Task<void> writing = writeFrame(std::move(deviceId), std::move(frame));
  co_await std::move(writing);
}

// Bytes go through a reader that keeps its state between calls, and the loop drains it, so one
// notification may yield no item, one or several. A refused item is logged and the loop goes on to
// the next.
void OstrandClient::handleNotification(const std::string& deviceId, const std::vector<std::uint8_t>& bytes) {
  if (_disposed || !_connectedDeviceId || *_connectedDeviceId != deviceId) return;
  _reader.append(bytes);
  while (auto item = _reader.next()) {
    if (item->frame) {
      handleFrame(*item->frame);
    } else {
      logLine("controller notification refused: " + item->error);
    }
  }
}

// The payload is tried as a control, an ack, a button and a hub status, in that order, and the
// first match ends the handling.
void OstrandClient::handleFrame(const ControllerFrame& frame) {
  if (auto control = parseControlNotification(frame.payload)) {
    bool replaced = false;
    // A known controlId is overwritten in its place, which keeps the order of the list steady; a
    // new one goes to the end.
    for (auto& existing : _controls) {
      if (existing.controlId == control->controlId) {
        existing = *control;
        replaced = true;
      }
    }
    if (!replaced) _controls.push_back(*control);
    notifyListeners();
    return;
  }
  if (auto ack = parseCommandAck(frame.payload)) {
    auto it = _pendingCommands.find(ack->sequence);
    if (it == _pendingCommands.end()) return;  // late, duplicate or foreign: nothing waits for it
    auto pending = it->second;
    _pendingCommands.erase(it);
    pending->expiry.cancel();
    pending->outcome.settle(ack->accepted ? CorvaneModuleCommandState::confirmedByModule
                                          : CorvaneModuleCommandState::rejected);
    return;
  }
  // The payload A0 02 gives stop, and an index of 3 or more gives back. Index 0 is passed on as
  // none rather than dropped.
  if (frame.payload.size() == 2 && frame.payload[0] == 0xA0) {  // button
    const int index = frame.payload[1];
    const OstrandAction action = index == 0 ? OstrandAction::none
                                 : index == 1 ? OstrandAction::go
                                 : index == 2 ? OstrandAction::stop
                                              : OstrandAction::back;
    if (_onAction) _onAction(action);
    return;
  }
  // The second byte counts as true for any value but 0, and the third is passed on as it is.
  if (frame.payload.size() == 3 && frame.payload[0] == 0xA1) {  // hub status
    _hubStatus = OstrandHubStatus{frame.payload[1] != 0, frame.payload[2]};
    notifyListeners();
    return;
  }
  logLine("controller notification ignored");
}

}  // namespace corvane
