/*
 * Runs the remote control screen on top of a client it is given. Snapshots and command answers
 * from the client update _draft, and rebuild() joins that with the connection state read from the
 * client and publishes it. User actions test the published state, then go through send(), which
 * gives each command a new id and waits for its answer or a timeout. The free functions turn a
 * published state into the screen's texts and colour. Closing the model also disconnects the
 * client.
 */
#include "app/remote/remote_screen_model.h"

#include "app/remote/remote_crypto.h"
#include "app/texts/app_localizations.h"
#include "base/async.h"

namespace corvane {

namespace {

// Written as UTF-8 bytes so that the text does not depend on the encoding of the source file.
const char* const kDash = "\xE2\x80\x94";  // —

// A JSON value "as text": texts as they are, other scalars in their JSON spelling; null,
// a missing key, objects and arrays give none.
std::optional<std::string> asText(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null() || it->is_object() || it->is_array()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // A number 7 becomes "7" and true becomes "true", so an id sent as a number in one place and as
  // a text in another still compares equal.
  return json::dump(*it);
}

}  // namespace

std::optional<std::string> RemoteControlState::entryId(const Json& entry) { return asText(entry, "id"); }

// The result is a row of the held cues, not a position in the whole list. It is -1 when the
// current cue is not among them, and the first match wins if an id occurs twice.
int RemoteControlState::currentIndex() const {
  // Needed before the loop: an entry without an id gives none, and two empty optionals compare
  // equal, so such an entry would pass for the current cue.
  if (!currentCueId) return -1;
  for (std::size_t i = 0; i < cues.size(); ++i)
    if (entryId(cues[i]) == currentCueId) return static_cast<int>(i);
  return -1;
}

RemoteStatusColour remoteStatusColour(RemoteConnectionState state) {
  switch (state) {
    case RemoteConnectionState::idle: return RemoteStatusColour::grey;
    case RemoteConnectionState::connecting:
    case RemoteConnectionState::authenticating:
    case RemoteConnectionState::reconnecting: return RemoteStatusColour::amber;
    case RemoteConnectionState::connected: return RemoteStatusColour::green;
    case RemoteConnectionState::failed: return RemoteStatusColour::red;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new state is not handled.
  return RemoteStatusColour::grey;
}

std::string remoteStatusText(const RemoteControlState& s, const AppLocalizations& texts) {
  // After a connection was lost, the single steps of a retry are hidden: a client that is
  // authenticating again still reads as reconnecting. The detailed texts are for the first
  // connection, the connected state, and clients that are stopped or fatal.
  if (!(s.stopped || s.fatal || !s.wasConnected || s.connected())) return texts.reconnecting();
  switch (s.connection) {
    case RemoteConnectionState::idle: return texts.disconnected();
    case RemoteConnectionState::connecting: return texts.connectingToDevicePlaying();
    case RemoteConnectionState::authenticating: return texts.confirmingSecureConnection();
    case RemoteConnectionState::connected: return texts.connected();
    case RemoteConnectionState::reconnecting: return texts.reconnecting();
    case RemoteConnectionState::failed: return texts.connectionFailed();
  }
  return texts.disconnected();
}

std::string remoteBannerText(const RemoteControlState& s, const AppLocalizations& texts) {
  if (s.connected()) return {};
  // The order runs from the most specific cause to the most general. A client that needs pairing
  // may also have failed, and must then show the pairing text; the last line is left for a lost
  // connection that is still being retried.
  if (s.needsPairing) return texts.thisDeviceIsNo();
  if (s.connection == RemoteConnectionState::failed) return texts.noConnectionCheckThat();
  if (s.stopped || s.fatal || !s.wasConnected) return texts.waitingForDevicePlaying();
  return texts.connectionLostTryingTo();
}

std::string remoteCueLabel(const Json& entry, const AppLocalizations& texts) {
  auto title = asText(entry, "title");
  // An empty title counts as a missing one, and a numeric title is shown as its digits.
  return title && !title->empty() ? *title : texts.untitled();
}

std::string remotePositionText(const RemoteControlState& s) {
  if (s.cues.empty()) return {};
  // Without a stated total the held cues are taken as the whole list.
  std::int64_t total = s.cuesTotal.value_or(static_cast<std::int64_t>(s.cues.size()));
  int index = s.currentIndex();
  // Rows count from 0 and positions from 1: with an offset of 40, row 2 and a total of 200 the
  // text is "43 / 200". If the current cue is not held, the dash stands in for the 43.
  std::string position = index < 0 ? std::string(kDash) : std::to_string(s.cuesOffset + index + 1);
  return position + " / " + std::to_string(total);
}

std::string remoteCurrentLabel(const RemoteControlState& s, const AppLocalizations& texts) {
  int index = s.currentIndex();
  return index < 0 ? std::string(kDash) : remoteCueLabel(s.cues[static_cast<std::size_t>(index)], texts);
}

std::string remoteNextText(const RemoteControlState& s, const AppLocalizations& texts) {
  int index = s.currentIndex();
  // The index is tested for -1 first, since the cast would turn it into a huge number. The next
  // cue is looked up among the held ones, so the last held row gives a dash.
  bool hasNext = index >= 0 && static_cast<std::size_t>(index) + 1 < s.cues.size();
  std::string label = hasNext ? remoteCueLabel(s.cues[static_cast<std::size_t>(index) + 1], texts) : std::string(kDash);
  return texts.nextRemoteControl(label);
}

std::string remoteRefusalText(const std::optional<std::string>& reason, const AppLocalizations& texts) {
  // A refusal without a reason and one with an unknown reason read the same, so a new reason code
  // still gives a text.
  if (!reason) return texts.invalidCommand();
  const std::string& r = *reason;
  if (r == "not_controller") return texts.controlIsOnAnother();
  if (r == "already_controlled") return texts.anotherDeviceIsAlready();
  if (r == "invalid_cue") return texts.thatCueIsUnavailable();
  if (r == "duplicate") return texts.commandWasAlreadyReceived();
  if (r == "too_early") return texts.holdForLonger();
  if (r == "handler_unavailable") return texts.devicePlayingShowIs();
  if (r == "handler_error") return texts.errorOccurredWhileAccepting();
  // send() sets this reason itself when no answer comes in time.
  if (r == "timeout") return texts.noResponseWasReceived();
  if (r == "rejected") return texts.devicePlayingShowRejected();
  return texts.invalidCommand();
}

std::string remoteFeedbackText(const RemoteControlState& s, const AppLocalizations& texts) {
  if (!s.feedback) return {};
  switch (*s.feedback) {
    case CommandFeedback::sending: return texts.lastCommand(texts.sending());
    case CommandFeedback::accepted: return texts.lastCommand(texts.acceptedByDevicePlaying());
    case CommandFeedback::rejected: return texts.lastCommand(texts.notAccepted(remoteRefusalText(s.feedbackReason, texts)));
  }
  return {};
}

RemoteControlModel::RemoteControlModel(Loop& loop, std::shared_ptr<RemoteClient> client,
                                       std::function<Task<void>()> clearCredential)
    : StateHolder<RemoteControlState>(RemoteControlState{}),
      _loop(loop),
      _client(std::move(client)),
      _clearCredential(std::move(clearCredential)) {
  // The callbacks capture this, so they test the token first; the client is shared and may still
  // call them after the model is gone.
  std::weak_ptr<bool> alive = _alive;
  _clientSubscription = _client->listen([this, alive] {
    if (alive.lock()) onClientChange();
  });
  _messageSubscription = _client->onMessage([this, alive](const RemoteMessage& message) {
    if (alive.lock()) onMessage(message);
  });
  // The client may have been connected before the model existed, and the listener reports only
  // later changes, so its present state is published here.
  rebuild();
}

RemoteControlModel::~RemoteControlModel() {
  if (!_closed) close();
  *_alive = false;
}

void RemoteControlModel::close() {
  if (_closed) return;
  // Comes first, while the client is still connected, so that a hold in progress can be called off
  // at the other end. No rebuild is asked for because the screen is going.
  cancelHold(true, false);
  _closed = true;
  _holdTimer.cancel();
  _feedbackTimer.cancel();
  _messageSubscription.cancel();
  _clientSubscription.cancel();
  std::shared_ptr<RemoteClient> client = _client;
  Task<void> disconnecting = client->disconnect();
  spawn(std::move(disconnecting));
  client->dispose();
  StateHolder<RemoteControlState>::close();
}

void RemoteControlModel::send(const std::string& type, Json payload) {
  if (_closed) return;
  std::string id = RemoteCrypto::randomUuid4();
  // Replaces the id of any earlier command, so from here on the feedback line follows this command
  // alone and answers to older ones are ignored.
  _pendingCommandId = id;
  _draft.feedback = CommandFeedback::sending;
  _draft.feedbackReason.reset();
  rebuild();
  _client->send(makeRemoteMessage(type, std::move(payload), std::nullopt, id));
  _feedbackTimer.cancel();
  std::weak_ptr<bool> alive = _alive;
  _feedbackTimer = _loop.after(kAnswerLimitMs, [this, alive, id] {
    // The id is compared because the timer belongs to one command and must not mark a newer one as
    // timed out. The pending id is kept after a timeout, so a late answer still replaces the
    // timeout text.
    if (!alive.lock() || _closed || _pendingCommandId != id) return;
    _draft.feedback = CommandFeedback::rejected;
    _draft.feedbackReason = "timeout";
    rebuild();
  });
}

void RemoteControlModel::go() {
  if (state().canCommand()) send("triggerGo");
}

void RemoteControlModel::stop() {
  if (state().canCommand()) send("triggerStop");
}

void RemoteControlModel::previous() {
  const auto& s = state();
  if (!s.canPrevious()) return;
  // The row is used without a further test, so canPrevious() has to rule out a current cue that is
  // first or not held. The id is copied out before send(), whose rebuild() publishes a new state
  // under s.
  auto id = RemoteControlState::entryId(s.cues[static_cast<std::size_t>(s.currentIndex() - 1)]);
  if (id) send("selectCue", Json{{"cueId", *id}});
}

void RemoteControlModel::selectRow(int row) {
  const auto& s = state();
  // The row counts within the held cues, without cuesOffset. The negative test must come before
  // the cast to an unsigned type.
  if (!s.canCommand() || row < 0 || static_cast<std::size_t>(row) >= s.cues.size()) return;
  auto id = RemoteControlState::entryId(s.cues[static_cast<std::size_t>(row)]);
  // An entry without a usable id sends nothing, since the other end could not tell which cue was
  // meant.
  if (id) send("selectCue", Json{{"cueId", *id}});
}

void RemoteControlModel::claimControl() {
  const auto& s = state();
  // The plain claim is for a free control; taking it from another device goes through
  // holdPressed().
  if (s.connected() && !s.someoneInControl()) send("claimControl");
}

void RemoteControlModel::releaseControl() {
  if (state().canCommand()) send("releaseControl");
}

void RemoteControlModel::refresh() {
  // Sent without a command id and past send(), so it leaves the feedback of the last command and
  // its timer as they are.
  if (!_closed && state().connected()) _client->send(makeRemoteMessage("requestSnapshot"));
}

// Taking control from another device has two steps: "start" goes out on the press and "commit"
// once the button was held for kHoldMs. Letting go earlier sends "cancel" in place of the commit.
void RemoteControlModel::holdPressed() {
  const auto& s = state();
  if (_closed || _draft.holding || !s.connected() || !s.someoneInControl() || s.mine()) return;
  _draft.holding = true;
  rebuild();
  send("claimControl", Json{{"force", true}, {"action", "start"}});
  _holdTimer.cancel();
  std::weak_ptr<bool> alive = _alive;
  _holdTimer = _loop.after(kHoldMs, [this, alive] {
    if (!alive.lock() || _closed) return;
    _holdTimer = Timer();
    // Cleared before the commit goes out, so that the release that follows finds no hold and sends
    // no cancel after it.
    _draft.holding = false;
    rebuild();
    // The commit has its own id, so the feedback now waits for its answer and a late answer to the
    // start is ignored.
    send("claimControl", Json{{"force", true}, {"action", "commit"}});
  });
}

void RemoteControlModel::holdReleased() { cancelHold(); }

// Ends a hold from whichever side it is broken off. The caller passes notify as false when the
// connection is lost and rebuildAfter as false when the model is closing.
void RemoteControlModel::cancelHold(bool notify, bool rebuildAfter) {
  _holdTimer.cancel();
  _holdTimer = Timer();
  // With no hold running there is nothing to call off, so callers need not check first.
  if (!_draft.holding) return;
  _draft.holding = false;
  if (rebuildAfter) rebuild();
  if (notify && _client->state() == RemoteConnectionState::connected) {
    // Fire and forget: the answer to the start stays the one shown.
    _client->send(makeRemoteMessage("claimControl", Json{{"force", true}, {"action", "cancel"}}, std::nullopt,
                                    RemoteCrypto::randomUuid4()));
  }
}

void RemoteControlModel::appResumed() {
  if (!_closed) _client->onAppResumed();
}

void RemoteControlModel::appLeftForeground() {
  // Leaving the foreground counts as letting go, so a hold cannot run on to its commit in the
  // background.
  if (!_closed) cancelHold();
}

void RemoteControlModel::pairAgain() {
  if (_closed) return;
  std::weak_ptr<bool> alive = _alive;
  auto clear = _clearCredential;
  // The coroutine lambda has no captures; what it needs is passed as parameters, which stay in its
  // frame across the wait. The raw self pointer may be used only after the token test.
  spawn([](std::function<Task<void>()> clearing, std::weak_ptr<bool> token, RemoteControlModel* self) -> Task<void> {
    if (clearing) {
      try {
        Task<void> running = clearing();
        co_await std::move(running);
      } catch (...) {
        // The store's clear never fails; a broken keyring still lets the user scan again.
      }
    }
    if (!token.lock() || self->_closed) co_return;
    if (self->onPairAgain) self->onPairAgain();
  }(std::move(clear), alive, this));
}

void RemoteControlModel::onClientChange() {
  if (_closed) return;
  // The cancel is not sent, as there is no connection to carry it. A hold does not survive a
  // reconnect: the user has to press again.
  if (_client->state() != RemoteConnectionState::connected) cancelHold(false);
  rebuild();
}

void RemoteControlModel::onMessage(const RemoteMessage& message) {
  if (_closed) return;
  const Json& payload = message.payload;
  if (message.type == "playlistSnapshot") {
    // A snapshot replaces the whole picture: a key it leaves out falls back to empty, none or
    // false and does not keep its earlier value.
    _draft.cues.clear();
    auto cues = payload.find("cues");
    if (cues != payload.end() && cues->is_array())
      for (const auto& entry : *cues)
        if (entry.is_object()) _draft.cues.push_back(entry);
    _draft.currentCueId = asText(payload, "currentCueId");
    auto playing = payload.find("isPlaying");
    // Only a JSON true counts as playing; a text "true" or a number reads as false.
    _draft.isPlaying = playing != payload.end() && playing->is_boolean() && playing->get<bool>();
    _draft.controllerClientHash = asText(payload, "controllerClientHash");
    // A long list arrives as a window of it; positions count in the whole list.
    _draft.cuesOffset = 0;
    _draft.cuesTotal.reset();
    auto offset = payload.find("cuesOffset");
    auto total = payload.find("cuesTotal");
    // The two fields count only together and only as non-negative integers. With one missing, the
    // offset stays 0 and the total unset, so remotePositionText() counts in the held cues.
    if (offset != payload.end() && total != payload.end() && offset->is_number_unsigned() && total->is_number_unsigned()) {
      auto o = offset->get<std::uint64_t>();
      auto t = total->get<std::uint64_t>();
      if (t <= (1u << 30) && o + _draft.cues.size() <= t) {
        _draft.cuesOffset = static_cast<std::int64_t>(o);
        _draft.cuesTotal = static_cast<std::int64_t>(t);
      }
    }
    rebuild();
    return;
  }
  // The answer must carry the id of the last send(). The hold's cancel uses an id that is not
  // stored, so its answer ends here without effect.
  if ((message.type == "commandAck" || message.type == "commandNack") && message.commandId &&
      message.commandId == _pendingCommandId) {
    _feedbackTimer.cancel();
    if (message.type == "commandAck") {
      _draft.feedback = CommandFeedback::accepted;
      _draft.feedbackReason.reset();
    } else {
      _draft.feedback = CommandFeedback::rejected;
      _draft.feedbackReason = asText(payload, "reason");
    }
    rebuild();
  }
}

// Connection fields are read from the client at each publish and overwrite those of the draft, so
// setting them in _draft has no effect.
void RemoteControlModel::rebuild() {
  if (_closed) return;
  RemoteControlState next = _draft;
  next.connection = _client->state();
  next.stopped = _client->stopped();
  next.fatal = _client->fatal();
  next.wasConnected = _client->wasConnected();
  next.needsPairing = _client->needsPairing();
  next.clientHash = _client->clientHash();
  publish(std::move(next));
}

}  // namespace corvane
