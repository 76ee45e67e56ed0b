#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/remote/remote_client.h"
#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/loop.h"
#include "base/state_holder.h"

namespace corvane {

class AppLocalizations;

enum class CommandFeedback { sending, accepted, rejected };

// What the remote control screen shows, as one snapshot.
struct RemoteControlState {
  // Of the client.
  RemoteConnectionState connection = RemoteConnectionState::idle;
  bool stopped = true;
  bool fatal = false;
  bool wasConnected = false;
  bool needsPairing = false;
  std::string clientHash;
  // As the last playlist snapshot gave them; kept while the connection is down.
  std::vector<Json> cues;  // objects only
  std::optional<std::string> currentCueId;
  bool isPlaying = false;
  std::optional<std::string> controllerClientHash;
  // Where the cues lie in the whole list when the host sent only a window of it.
  std::int64_t cuesOffset = 0;
  std::optional<std::int64_t> cuesTotal;
  // Of the screen.
  bool holding = false;
  std::optional<CommandFeedback> feedback;
  std::optional<std::string> feedbackReason;

  bool connected() const { return connection == RemoteConnectionState::connected; }
  // −1 when there is no current cue or it is not in the list.
  int currentIndex() const;
  bool mine() const { return controllerClientHash && *controllerClientHash == clientHash; }
  bool someoneInControl() const { return controllerClientHash.has_value(); }
  bool canCommand() const { return connected() && mine(); }
  bool canPrevious() const { return canCommand() && currentIndex() > 0; }
  // The entry's id as text, none when it has none.
  static std::optional<std::string> entryId(const Json& entry);
  bool operator==(const RemoteControlState&) const = default;
};

// The texts and colours of the screen, from a state; pure.
enum class RemoteStatusColour { grey, amber, green, red };
RemoteStatusColour remoteStatusColour(RemoteConnectionState state);
std::string remoteStatusText(const RemoteControlState& s, const AppLocalizations& texts);
// Empty when connected.
std::string remoteBannerText(const RemoteControlState& s, const AppLocalizations& texts);
// The entry's title, or "(untitled)".
std::string remoteCueLabel(const Json& entry, const AppLocalizations& texts);
// "3 / 12", "— / 12"; empty for an empty list.
std::string remotePositionText(const RemoteControlState& s);
std::string remoteCurrentLabel(const RemoteControlState& s, const AppLocalizations& texts);
// "Next: …" with the entry after the current one, or "—".
std::string remoteNextText(const RemoteControlState& s, const AppLocalizations& texts);
// The text after "Not accepted: ".
std::string remoteRefusalText(const std::optional<std::string>& reason, const AppLocalizations& texts);
// "Last command: …"; empty without feedback.
std::string remoteFeedbackText(const RemoteControlState& s, const AppLocalizations& texts);

// The remote control screen without its widgets: follows the client and its messages, sends
// the commands and tracks the answer to the last one. It owns the client: closing it
// disconnects and disposes it. Every timer runs on the loop. Loop thread only.
class RemoteControlModel final : public StateHolder<RemoteControlState> {
 public:
  RemoteControlModel(Loop& loop, std::shared_ptr<RemoteClient> client, std::function<Task<void>()> clearCredential);
  ~RemoteControlModel() override;

  void go();
  void stop();
  void previous();
  // A tap on a row: only when connected, in control and the entry has an id.
  void selectRow(int row);
  void claimControl();
  void releaseControl();
  void refresh();
  // The take-over box: pressed, and released or cancelled before 2 s.
  void holdPressed();
  void holdReleased();
  // The application's lifecycle.
  void appResumed();
  void appLeftForeground();
  // "Scan another code": the stored credential goes, then `onPairAgain`.
  void pairAgain();
  void close() override;

  std::function<void()> onPairAgain;
  RemoteClient& client() { return *_client; }

  static constexpr Millis kHoldMs = 2'000;
  static constexpr Millis kAnswerLimitMs = 6'000;

 private:
  void send(const std::string& type, Json payload = Json::object());
  void cancelHold(bool notify = true, bool rebuildAfter = true);
  void onClientChange();
  void onMessage(const RemoteMessage& message);
  void rebuild();

  Loop& _loop;
  std::shared_ptr<RemoteClient> _client;
  std::function<Task<void>()> _clearCredential;
  RemoteControlState _draft;
  std::optional<std::string> _pendingCommandId;
  Timer _holdTimer;
  Timer _feedbackTimer;
  Subscription _clientSubscription;
  Subscription _messageSubscription;
  bool _closed = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace corvane
