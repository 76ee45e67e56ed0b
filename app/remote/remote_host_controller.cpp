/*
 * Runs the host's half of the remote protocol. Each authenticated client's message reaches
 * handleCommand through the server's callback, which drops repeats, checks who holds control and
 * answers with commandAck or commandNack. One client at a time holds control; GO, STOP and cue
 * selection are refused to the others and otherwise go to the installed show control. Changes of
 * control are broadcast as playlist snapshots, each with a higher revision than the last. The same
 * object starts and stops the server and keeps the stored flag that decides whether hosting
 * resumes at the next start.
 */
#include "app/remote/remote_host_controller.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/async.h"

namespace corvane {

namespace {

// Bounds the duplicate check: once this many newer ids have come in, an old id is forgotten and
// would be accepted again.
constexpr std::size_t kRecentCommandIds = 1000;
constexpr Millis kForcedClaimHoldMs = 1900;
enum Hook { kGo, kStop, kSelect };

// These types go to companionHandler and need no control of the show.
bool isCompanionType(const std::string& type) {
  static const std::set<std::string> types = {"companionReady", "audioSyncRequest", "audioChunkAck", "audioCommit",
                                              "audioSyncAbort", "soundState",       "soundPlayFailed", "soundPlayback"};
  return types.count(type) > 0;
}

// Bytes a text takes inside a JSON string, as our writer escapes it.
std::size_t escapedSize(const std::string& text) {
  std::size_t n = text.size();
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
      n += 1;
    else if (c < 0x20)
      n += 5;
  }
  return n;
}

// The size of one cue's compact JSON and its comma, without building it.
std::size_t cueSize(const RemoteCueEntry& cue) {
  // The literal must keep the same keys as cueJson, or the estimate drifts from what is sent. Its
  // sizeof counts the closing NUL, hence the minus one: 35 bytes of frame, so a cue with id "a",
  // title "b" and no subtitle counts 37.
  return sizeof(R"({"id":"","title":"","subtitle":""},)") - 1 + escapedSize(cue.id) + escapedSize(cue.title) +
         escapedSize(cue.subtitle);
}

Json cueJson(const RemoteCueEntry& cue) {
  Json entry = Json::object();
  entry["id"] = cue.id;
  entry["title"] = cue.title;
  entry["subtitle"] = cue.subtitle;
  return entry;
}

}  // namespace

RemoteHostController::RemoteHostController(Loop& loop, std::shared_ptr<WebSocketFactory> sockets,
                                           std::shared_ptr<SecretStore> secrets, std::shared_ptr<NetworkInfo> network,
                                           std::shared_ptr<PreferenceStore> preferences, RemoteServerOptions options)
    : _loop(loop),
      _preferences(std::move(preferences)),
      _server(loop, std::move(sockets), std::move(secrets), std::move(network), std::move(options)) {
  _serverSubscription = _server.listen([this] { onServerChange(); });
  _server.onCommand = [this](RemoteMessage message, std::string clientId, std::string deviceId,
                             RemoteServer::Reply reply) {
    return handleCommand(std::move(message), std::move(clientId), std::move(deviceId), std::move(reply));
  };
  // Only the newcomer gets this snapshot, yet it still uses up a revision number.
  _server.onNewClient = [this](RemoteServer::Reply reply) { reply(nextSnapshot()); };
}

RemoteHostController::~RemoteHostController() {
  *_alive = false;
  // Both callbacks capture this, and _server is destroyed after the members declared below it, so
  // they must be gone before member destruction begins.
  _server.onCommand = nullptr;
  _server.onNewClient = nullptr;
}

Json RemoteHostController::snapshotPayload(const std::optional<RemotePlaylistSnapshot>& snapshot,
                                           const std::optional<std::string>& controllerClientId) {
  Json payload = Json::object();
  // Clients are sent a hash of the controller's id, not the id itself; null means nobody holds
  // control.
  Json hash = controllerClientId ? Json(RemoteCrypto::sha256HexOfText(*controllerClientId)) : Json(nullptr);
  if (!snapshot) {
    payload["cues"] = Json::array();
    payload["currentCueId"] = nullptr;
    payload["isPlaying"] = false;
    payload["controllerClientHash"] = hash;
    return payload;
  }
  const auto& cues = snapshot->cues;
  std::vector<std::size_t> sizes(cues.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    sizes[i] = cueSize(cues[i]);
    total += sizes[i];
  }
  std::size_t begin = 0, end = cues.size();
  // Room for the other keys, the window's keys and the current cue id.
  std::size_t budget = kSnapshotBudgetBytes - 400 - (snapshot->currentCueId ? snapshot->currentCueId->size() * 2 : 0);
  if (total > budget) {
    // Without a current cue, or when its id is not in the list, the window starts from the first
    // cue.
    std::size_t center = 0;
    if (snapshot->currentCueId)
      for (std::size_t i = 0; i < cues.size(); ++i)
        if (cues[i].id == *snapshot->currentCueId) center = i;
    // The window [begin, end) starts empty, so the first step on the end side takes the current
    // cue itself.
    begin = center;
    end = center;
    std::size_t used = 0;
    // Grow the window around the current cue, one side then the other, while it fits.
    bool grew = true;
    // With five cues of 10 bytes, a budget of 30 and the current cue at 2, the first pass takes 2
    // and 1, the second takes 3, and the third adds nothing: begin is 1, end is 4. A side whose
    // next cue does not fit stays put while the other may still grow, so the window has no gaps.
    while (grew) {
      grew = false;
      if (end < cues.size() && used + sizes[end] <= budget) {
        used += sizes[end++];
        grew = true;
      }
      if (begin > 0 && used + sizes[begin - 1] <= budget) {
        used += sizes[--begin];
        grew = true;
      }
    }
  }
  Json list = Json::array();
  for (std::size_t i = begin; i < end; ++i) list.push_back(cueJson(cues[i]));
  payload["cues"] = std::move(list);
  payload["currentCueId"] = snapshot->currentCueId ? Json(*snapshot->currentCueId) : Json(nullptr);
  payload["isPlaying"] = snapshot->isPlaying;
  // Absence of these two keys tells the reader that the list is complete.
  if (begin != 0 || end != cues.size()) {
    payload["cuesOffset"] = begin;
    payload["cuesTotal"] = cues.size();
  }
  payload["controllerClientHash"] = hash;
  // Texts our writer rewrites (invalid UTF-8) can outgrow the estimate: trim until it fits.
  while (!payload["cues"].empty() && json::dump(payload).size() > kSnapshotBudgetBytes) {
    auto& window = payload["cues"];
    // Rounds down, so even a single cue is dropped and the loop ends: 10, 7, 5, 3, 2, 1, 0.
    // Cutting from the end keeps begin valid as the offset.
    std::size_t keep = window.size() * 3 / 4;
    Json trimmed = Json::array();
    for (std::size_t i = 0; i < keep; ++i) trimmed.push_back(std::move(window[i]));
    window = std::move(trimmed);
    payload["cuesOffset"] = begin;
    payload["cuesTotal"] = cues.size();
  }
  return payload;
}

RemoteMessage RemoteHostController::nextSnapshot() {
  std::optional<RemotePlaylistSnapshot> snapshot;
  if (_show) {
    try {
      snapshot = _show->snapshot();
    } catch (...) {
      // A show control that throws is treated like none: clients get an empty playlist rather than
      // no snapshot.
      snapshot.reset();
    }
  }
  Json payload = snapshotPayload(snapshot, _controllerClientId);
  // The only place the revision rises; acks and nacks carry the current value unchanged.
  return makeRemoteMessage("playlistSnapshot", std::move(payload), ++_revision);
}

void RemoteHostController::broadcastSnapshot() { _server.broadcast(nextSnapshot()); }

void RemoteHostController::onServerChange() {
  auto ids = _server.authenticatedClientIds();
  auto present = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  // Control ends when its holder is no longer connected. The id is cleared before the broadcast so
  // that the snapshot already shows control as free.
  if (_controllerClientId && !present(*_controllerClientId)) {
    _controllerClientId.reset();
    broadcastSnapshot();
  }
  for (auto it = _holdStarts.begin(); it != _holdStarts.end();)
    it = present(it->first) ? std::next(it) : _holdStarts.erase(it);
  _listeners.notify();
}

// Returns true only when the show control did the action. On any other result it sends the
// commandNack itself, so the caller must acknowledge only on true. The message and reply are
// references and must outlive the wait; handleCommand's own parameters do.
Task<bool> RemoteHostController::invokeHook(int which, std::string cueId, const RemoteMessage& message,
                                            RemoteServer::Reply& reply, const char* rejectedReason) {
  std::string reason;
  if (!_show) {
    reason = "handler_unavailable";
  } else {
    // This copy keeps the show control alive during the wait, even if _show is replaced or cleared
    // meanwhile.
    std::shared_ptr<RemoteShowControl> show = _show;
    try {
      Task<bool> running = which == kGo ? show->go() : which == kStop ? show->stop() : show->selectCue(cueId);
      bool done = co_await std::move(running);
      if (!done) reason = rejectedReason;
    } catch (...) {
      reason = "handler_error";
    }
  }
  if (reason.empty()) co_return true;
  Json payload = Json::object();
  payload["reason"] = reason;
  reply(makeRemoteMessage("commandNack", std::move(payload), _revision, message.commandId));
  co_return false;
}

Task<void> RemoteHostController::handleCommand(RemoteMessage message, std::string clientId, std::string deviceId,
                                               RemoteServer::Reply reply) {
  // Lets the code after a wait find out whether the controller still exists before it touches any
  // member.
  std::weak_ptr<bool> alive = _alive;
  auto refuse = [&](const char* reason) {
    Json payload = Json::object();
    payload["reason"] = reason;
    reply(makeRemoteMessage("commandNack", std::move(payload), _revision, message.commandId));
  };
  auto acknowledge = [&] { reply(makeRemoteMessage("commandAck", Json::object(), _revision, message.commandId)); };
  const std::string& type = message.type;
  // Needs no command id and gets no ack; the fresh snapshot goes to every client, not just the
  // asker.
  if (type == "requestSnapshot") {
    broadcastSnapshot();
    co_return;
  }
  if (!message.commandId) co_return refuse("missing_command_id");
  const std::string& commandId = *message.commandId;
  if (_recentCommandSet.count(commandId)) co_return refuse("duplicate");
  if (_recentCommandIds.size() >= kRecentCommandIds) {
    _recentCommandSet.erase(_recentCommandIds.front());
    _recentCommandIds.pop_front();
  }
  // Recorded before the command is judged, so a refused command uses up its id too, and another
  // try needs a new one. The deque gives the order of eviction and the set the lookup; they must
  // hold the same ids.
  _recentCommandIds.push_back(commandId);
  _recentCommandSet.insert(commandId);

  if (type == "claimControl") {
    // Only the JSON value true counts; a 1 or "true" makes this an ordinary claim.
    bool force = message.payload.contains("force") && message.payload["force"] == true;
    std::string action = textField(message.payload, "action").value_or("");
    // Taking control by force has two steps: "start" begins a hold, and "commit" succeeds only
    // once the hold has lasted long enough. A repeated "start" restarts the clock.
    if (force) {
      if (action == "start") {
        _holdStarts[clientId] = _loop.now();
        co_return acknowledge();
      }
      if (action == "cancel") {
        _holdStarts.erase(clientId);
        co_return acknowledge();
      }
      if (action != "commit") co_return refuse("invalid_action");
      auto hold = _holdStarts.find(clientId);
      // A start at 10000 makes a commit at 11899 too early and one at 11900 valid. A commit with
      // no start is also too early.
      bool longEnough = hold != _holdStarts.end() && _loop.now() - hold->second >= kForcedClaimHoldMs;
      // The hold is spent whatever the outcome, so a commit sent too early needs a new "start".
      _holdStarts.erase(clientId);
      if (!longEnough) co_return refuse("too_early");
    }
    // Free control, or control the client already has, can be claimed without force.
    if (_controllerClientId && *_controllerClientId != clientId && !force) co_return refuse("already_controlled");
    _controllerClientId = clientId;
    acknowledge();
    broadcastSnapshot();
    co_return;
  }
  if (type == "releaseControl") {
    // An empty optional never equals a client id, so this also refuses when nobody holds control.
    if (_controllerClientId != clientId) co_return refuse("not_controller");
    _controllerClientId.reset();
    acknowledge();
    broadcastSnapshot();
    co_return;
  }
  if (type == "triggerGo" || type == "triggerStop") {
    if (_controllerClientId != clientId) co_return refuse("not_controller");
    Task<bool> invoking = invokeHook(type == "triggerGo" ? kGo : kStop, std::string(), message, reply, "rejected");
    bool ok = co_await std::move(invoking);
    // When ok is false, invokeHook has already sent the nack; a second answer would contradict it.
    if (alive.lock() && ok) acknowledge();
    co_return;
  }
  if (type == "selectCue") {
    std::string cueId = textField(message.payload, "cueId").value_or("");
    if (cueId.empty()) co_return refuse("invalid_payload");
    if (_controllerClientId != clientId) co_return refuse("not_controller");
    Task<bool> invoking = invokeHook(kSelect, cueId, message, reply, "invalid_cue");
    bool ok = co_await std::move(invoking);
    if (alive.lock() && ok) acknowledge();
    co_return;
  }
  // Acknowledged even when no handler is installed, as are the unknown types that reach the last
  // line.
  if (isCompanionType(type)) {
    if (companionHandler) companionHandler(deviceId, message);
    co_return acknowledge();
  }
  acknowledge();
}

Task<void> RemoteHostController::restoreRemoteHost() {
  auto active = _preferences->getBool(kRemoteHostActiveKey);
  // A stored false means hosting was switched off and wins over everything. A stored true starts
  // the server; with nothing stored, it starts only if a device is already paired, which is known
  // only after the load.
  if (active && !*active) co_return;
  Task<void> loading = _server.store().load();
  co_await std::move(loading);
  if (active.value_or(false) || !_server.store().devices().empty()) {
    Task<void> starting = ensureServerStarted();
    co_await std::move(starting);
  }
}

Task<void> RemoteHostController::ensureServerStarted() {
  if (!_server.isRunning()) {
    Task<void> starting = _server.start();
    co_await std::move(starting);
  }
  // Set after the start, so a start that throws does not mark hosting as active.
  _preferences->setBool(kRemoteHostActiveKey, true);
}

Task<std::string> RemoteHostController::openPairing() {
  Task<void> starting = ensureServerStarted();
  co_await std::move(starting);
  co_return _server.openPairingWindow();
}

Task<std::optional<std::string>> RemoteHostController::refreshAddress() {
  Task<void> starting = ensureServerStarted();
  co_await std::move(starting);
  co_return _server.refreshAdvertisedAddress();
}

Task<void> RemoteHostController::stopHosting() {
  // Unlike stopServer and shutdown, this records the choice, so restoreRemoteHost will not start
  // the server again.
  _preferences->setBool(kRemoteHostActiveKey, false);
  Task<void> stopping = stopServer();
  co_await std::move(stopping);
}

Task<void> RemoteHostController::stopServer() {
  // Ids, control and holds do not carry over to the next run, but the revision does, so it keeps
  // rising across restarts of the server.
  _recentCommandIds.clear();
  _recentCommandSet.clear();
  _controllerClientId.reset();
  _holdStarts.clear();
  Task<void> stopping = _server.stop();
  co_await std::move(stopping);
}

Task<void> RemoteHostController::shutdown() {
  // Commands that still arrive while the server stops find no show control and are refused with
  // "handler_unavailable".
  _show.reset();
  companionHandler = nullptr;
  Task<void> stopping = stopServer();
  co_await std::move(stopping);
}

}  // namespace corvane
