#pragma once

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/sound_host_link.h"

namespace corvane::audiotest {

// The tests' JACK clients, each in a process of its own (corvane_jack_test_client), on the
// server JACK_DEFAULT_SERVER names. A test program that kept a client of a killed server
// itself would make its next client a silent one, and that client would stall the server's
// graph under the application's own.
inline std::unique_ptr<SoundHostProcess> spawnJackTestClient(const std::vector<std::string>& args) {
  std::string why;
  return SoundHostProcess::spawnProgram(SoundHostProcess::ownFolder() + "/corvane_jack_test_client", args, -1, &why);
}

// What a port played for a while: mono frames at the server's rate.
struct PortRecording {
  int rate = 0;
  std::vector<float> frames;

  double rms() const {
    double sum = 0;
    for (float f : frames) sum += static_cast<double>(f) * f;
    return frames.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(frames.size()));
  }
  // The pitch of a steady tone, from its upward zero crossings.
  double frequency() const {
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
      if (frames[i - 1] < 0.0f && frames[i] >= 0.0f) {
        if (crossings++ == 0) first = i;
        last = i;
      }
    }
    if (crossings < 2 || rate <= 0) return 0.0;
    return (crossings - 1) / (static_cast<double>(last - first) / rate);
  }
};

// Records `port` for `seconds` into `file` (a scratch path) and reads it back.
inline std::optional<PortRecording> recordPort(const std::string& port, double seconds, const std::string& file) {
  auto client = spawnJackTestClient({"capture", port, std::to_string(seconds), file});
  if (!client) return std::nullopt;
  std::vector<std::string> answer;
  const auto bound = std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 8000);
  if (client->receive(answer, bound) != SoundHostProcess::Got::message || answer[0] != "done" || answer.size() < 3) {
    return std::nullopt;
  }
  PortRecording out;
  out.rate = std::stoi(answer[1]);
  out.frames.resize(std::stoul(answer[2]));
  if (FILE* in = std::fopen(file.c_str(), "rb")) {
    out.frames.resize(std::fread(out.frames.data(), sizeof(float), out.frames.size(), in));
    std::fclose(in);
  }
  return out;
}

// A MIDI source: one output port that sends the note it is asked to send in its next cycle.
class JackPedal {
 public:
  explicit JackPedal(const std::string& clientName) : _client(spawnJackTestClient({"pedal", clientName})) {
    std::vector<std::string> answer;
    if (_client && _client->receive(answer, std::chrono::seconds(5)) == SoundHostProcess::Got::message &&
        answer[0] == "ready" && answer.size() > 1) {
      _name = answer[1];
    }
  }
  bool ok() const { return !_name.empty(); }
  // Its server shut down (was killed).
  bool dead() {
    std::vector<std::string> said;
    while (!_dead && _client) {
      const auto got = _client->receive(said, std::chrono::milliseconds(0));
      if (got == SoundHostProcess::Got::timeout) break;
      if (got == SoundHostProcess::Got::closed || said[0] == "dead") _dead = true;
    }
    return _dead || !_client;
  }
  // The port's full name, as the input lists it.
  const std::string& portName() const { return _name; }
  void send(int status, int data1, int data2) {
    if (_client) _client->send({"note", std::to_string(status), std::to_string(data1), std::to_string(data2)});
  }

 private:
  std::unique_ptr<SoundHostProcess> _client;
  std::string _name;
  bool _dead = false;
};

}  // namespace corvane::audiotest
