#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/loop.h"
#include "platform/api/midi_input.h"

class RtMidiIn;

namespace corvane {

class JackMidiSupervisor;

// MIDI input: JACK's MIDI ports where a JACK server answers, else RtMidi over the ALSA
// sequencer. When the server refuses the first open and there is no sequencer either, the
// input waits for a server, available with no devices: a server started later, or one that
// refused that open under load, is taken when it answers. Devices are named by their port
// name; the set-up is found to change by polling the port list.
//
// Over JACK nothing here calls the client library: a supervisor thread opens, lists,
// connects and closes (JackMidiSupervisor) and posts the list and the messages to the loop;
// devices() is the last list it posted and connect() hands it the wish. While the first
// answer of the server is awaited (a frozen server can keep it for ever) the input is
// available with no devices. Over ALSA RtMidi is called on the loop as before, and messages
// arrive on RtMidi's thread and are handed to the loop. Loop thread only.
class RtMidiInput final : public MidiInput {
 public:
  static constexpr Millis kPollIntervalMs = 1000;

  enum class Backend { Automatic, Jack, Alsa };
  explicit RtMidiInput(Loop& loop, Backend backend = Backend::Automatic);
  ~RtMidiInput() override;
  RtMidiInput(const RtMidiInput&) = delete;
  RtMidiInput& operator=(const RtMidiInput&) = delete;

  bool available() const override { return _state != State::None; }
  std::string unavailableReason() const override { return _state == State::None ? _reason : std::string(); }
  // "JACK" or "ALSA"; empty without MIDI and while a JACK server's answer is awaited.
  const std::string& backendName() const { return _backendName; }
  // The JACK server's first answer came: the backend is chosen, or a server is waited for.
  bool settled() const { return _state != State::Probing; }

  std::vector<MidiDevice> devices() override;
  void connect(const MidiDevice& device) override;
  void disconnect(const MidiDevice& device) override;
  Subscription onMessage(std::function<void(const std::vector<std::uint8_t>&)> fn) override;
  Subscription onSetupChanged(std::function<void()> fn) override;

  // One poll of the port list now (every kPollIntervalMs by itself). Over JACK the list
  // comes back as a posted step.
  void pollNow();

 private:
  // Waiting: no server answered and no sequencer is there; the supervisor goes on asking.
  enum class State { Probing, Jack, Alsa, Waiting, None };
  struct Shared;
  static void onRtMidiMessage(double stamp, std::vector<unsigned char>* message, void* user);
  void startJack();
  void jackAnswered(bool answered);
  void jackSources(std::vector<std::string> sources);
  bool startAlsa();
  void noMidi(std::string reason);

  Loop& _loop;
  Backend _backend;
  State _state = State::Probing;
  std::unique_ptr<RtMidiIn> _in;  // ALSA
  std::unique_ptr<JackMidiSupervisor> _jack;
  std::vector<std::string> _jackSources;
  std::string _reason;
  std::string _backendName;
  std::shared_ptr<Shared> _shared;
  // RtMidi's callback argument; its thread stops using it once the callback is cancelled.
  std::unique_ptr<std::weak_ptr<Shared>> _callbackData;
  std::vector<std::string> _lastPorts;
  std::string _openPort;
  Listeners<> _setupChanged;
  Timer _poll;
};

}  // namespace corvane
