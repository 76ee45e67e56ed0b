#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/loop.h"
#include "platform/api/midi_input.h"

class RtMidiIn;

namespace corvane {

// MIDI input over RtMidi. It takes RtMidi's JACK API when a JACK server answers, else the
// ALSA sequencer; when neither can be opened (RtMidi throws without sequencer support) it
// reports "no MIDI" and does nothing. Devices are named by their port name; the set-up is
// found to change by polling the port list. Messages arrive on RtMidi's thread and are
// handed to the loop. Loop thread only.
class RtMidiInput final : public MidiInput {
 public:
  static constexpr Millis kPollIntervalMs = 1000;

  enum class Backend { Automatic, Jack, Alsa };
  explicit RtMidiInput(Loop& loop, Backend backend = Backend::Automatic);
  ~RtMidiInput() override;
  RtMidiInput(const RtMidiInput&) = delete;
  RtMidiInput& operator=(const RtMidiInput&) = delete;

  bool available() const override { return _in != nullptr; }
  std::string unavailableReason() const override { return _reason; }
  // "JACK" or "ALSA"; empty without MIDI.
  const std::string& backendName() const { return _backendName; }

  std::vector<MidiDevice> devices() override;
  void connect(const MidiDevice& device) override;
  void disconnect(const MidiDevice& device) override;
  Subscription onMessage(std::function<void(const std::vector<std::uint8_t>&)> fn) override;
  Subscription onSetupChanged(std::function<void()> fn) override;

  // One poll of the port list now (the timer does this every kPollIntervalMs).
  void pollNow();

 private:
  struct Shared;
  static void onRtMidiMessage(double stamp, std::vector<unsigned char>* message, void* user);

  Loop& _loop;
  std::unique_ptr<RtMidiIn> _in;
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
