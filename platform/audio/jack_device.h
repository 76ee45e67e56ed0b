#pragma once

#include <memory>
#include <string>

#include "platform/audio/audio_device.h"
#include "platform/audio/sound_server.h"

namespace corvane {

// A JACK client of our own with two output ports, for the outputs that PortAudio lists under
// its JACK host. PortAudio's own JACK streams cannot survive their server: once it is gone a
// stop waits for a process cycle that never comes, and its host cannot be terminated any
// more, so a restarted server would never be seen again. Our client is told of the
// server's shutdown and its sound host ends with it (sound_host_link.h); a new host's client
// finds the server when it is back.
class JackAudioDevice final : public OutputDevice {
 public:
  // Connects to the playback ports of the JACK client `target` ("system"), at the server's
  // rate. Null with the reason when the server is not there.
  static std::unique_ptr<JackAudioDevice> open(const std::string& target, const std::string& label, std::string* error);
  ~JackAudioDevice() override;

 private:
  struct Client;
  JackAudioDevice(std::string label, std::string target, std::shared_ptr<Client> client);
  std::function<void()> takeCloser() override;
  // Closes a client of a live server; keeps one of a dead server unclosed.
  static void closeOrKeep(std::shared_ptr<Client> client);

  std::shared_ptr<Client> _client;
};

}  // namespace corvane
