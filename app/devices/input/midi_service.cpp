/*
 * Connects one MIDI device and turns its messages into trigger keys for the callback given at
 * construction. Initializing subscribes to setup changes and messages, then tries the device whose
 * id was saved. Each setup change checks whether the current connection still holds and otherwise
 * tries the saved device again. The connected device and the saved id are tracked apart, so
 * unplugging loses the first but not the second. Disposing ends the subscriptions and the
 * connection.
 */
#include "app/devices/input/midi_service.h"

#include <cstdio>
#include <exception>

#include "platform/api/preference_store.h"

namespace corvane {

namespace {

// Bytes 144 and 60 come out as "0x90 0x3C".
std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", b);
    if (!out.empty()) out += ' ';
    out += buffer;
  }
  return out;
}

// The length of a channel message by its status; 0 for a system message.
std::size_t channelMessageLength(std::uint8_t status) {
  // The low four bits of a channel message hold the channel, so they are masked off to leave the
  // kind.
  switch (status & 0xF0) {
    // Program change and channel pressure carry one data byte after the status; the kinds below
    // carry two.
    case 0xC0:
    case 0xD0:
      return 2;
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

MidiService::MidiService(MidiInput* platform, PreferenceStore& prefs, OnTriggerKey onTriggerKey, InputLog log)
    : _platform(platform), _prefs(prefs), _onTriggerKey(std::move(onTriggerKey)), _log(std::move(log)) {}

MidiService::~MidiService() { dispose(); }

void MidiService::log(const std::string& message) {
  if (_log) _log("MIDI", message);
}

// The channel is not part of the key, so note 60 gives "midi:NOTE:60" on any channel.
std::optional<std::string> MidiService::triggerKeyOf(const std::vector<std::uint8_t>& packet) {
  if (packet.empty()) return std::nullopt;
  const std::uint8_t status = packet[0];
  const std::uint8_t kind = status & 0xF0;
  // In MIDI a note-on with velocity 0 means note-off, so it must not trigger.
  if (kind == 0x90 && packet.size() >= 3 && packet[2] > 0) return "midi:NOTE:" + std::to_string(packet[1]);
  // Controller values 64 to 127 count as pressed and 0 to 63 as released, so a pedal fires on the
  // way down and not on the way up.
  if (kind == 0xB0 && packet.size() >= 3 && packet[2] > 63) return "midi:CC:" + std::to_string(packet[1]);
  // A program change has no press or release value, so its number alone makes the key.
  if (kind == 0xC0 && packet.size() >= 2) return "midi:PC:" + std::to_string(packet[1]);
  return std::nullopt;
}

void MidiService::initialize() {
  if (_initialized) return;
  // Set before the platform is checked, so a later call does nothing even when the first found no
  // MIDI.
  _initialized = true;
  if (!_platform || !_platform->available()) {
    log("Sem MIDI: " + (_platform ? _platform->unavailableReason() : std::string("no MIDI")));
    return;
  }
  // Both callbacks hold this object's address, so the subscriptions must be cancelled before it
  // goes away; dispose does that.
  _setup = _platform->onSetupChanged([this] { onSetupChanged(); });
  _packets = _platform->onMessage([this](const std::vector<std::uint8_t>& packet) { onPacket(packet); });
  reconnectSaved();
  log("Serviço inicializado");
}

// A missing platform, an unavailable one and a failed query all give an empty list, which
// onSetupChanged reads as the device being gone.
std::vector<MidiDevice> MidiService::listDevices() {
  if (!_platform || !_platform->available()) return {};
  try {
    return _platform->devices();
  } catch (const std::exception& e) {
    log(std::string("Erro ao listar dispositivos: ") + e.what());
    return {};
  }
}

void MidiService::onSetupChanged() {
  log("Setup MIDI alterado — recarregando dispositivos");
  // The saved device still connected and still listed keeps its connection: dropping and
  // reopening it would lose presses in the middle of a show.
  if (_connected) {
    const std::vector<MidiDevice> listed = listDevices();
    bool stillThere = false;
    for (const auto& d : listed) stillThere = stillThere || d.id == _connected->id;
    // When the saved id names another device, this falls through to reconnectSaved, which switches
    // over if that device is listed.
    if (stillThere && _prefs.getText(kSelectedDeviceKey) == _connected->id) return;
    if (!stillThere) {
      // Unplugged: forget the dead connection so that plugging it in again reconnects.
      try {
        _platform->disconnect(*_connected);
      } catch (...) {
      }
      log("Dispositivo desconectado do sistema: " + _connected->name);
      // The saved id is left alone here, which is what lets reconnectSaved find the device once it
      // is listed again.
      _connected.reset();
    }
  }
  reconnectSaved();
}

void MidiService::reconnectSaved() {
  auto saved = _prefs.getText(kSelectedDeviceKey);
  if (!saved) return;
  try {
    const std::vector<MidiDevice> listed = _platform ? _platform->devices() : std::vector<MidiDevice>{};
    for (const auto& d : listed) {
      // Devices are matched by id, not by name.
      if (d.id == *saved) {
        connect(d);
        return;
      }
    }
    log("Dispositivo salvo (" + *saved + ") não encontrado — aguardando reconexão");
  } catch (const std::exception& e) {
    log(std::string("Erro ao reconectar dispositivo salvo: ") + e.what());
  }
}

void MidiService::connect(const MidiDevice& device) {
  if (!_platform) return;
  try {
    if (_connected) {
      // Copied first, because the reset below destroys the value that the disconnect call needs.
      const MidiDevice previous = *_connected;
      _connected.reset();
      _platform->disconnect(previous);
    }
    _platform->connect(device);
    // Recorded and saved only after the platform call has returned. If it throws, no device is
    // marked connected and the saved id stays as it was.
    _connected = device;
    saveSelectedDevice(device.id);
    log("Conectado: " + device.name + " (" + device.id + ")");
  } catch (const std::exception& e) {
    log("Erro ao conectar " + device.name + ": " + e.what());
  }
}

// Unlike an unplugged device, one disconnected here also loses its saved id, so later setup
// changes do not reconnect it. If the platform call throws, both the connection and the id are
// kept.
void MidiService::disconnect() {
  if (!_connected || !_platform) return;
  try {
    _platform->disconnect(*_connected);
    log("Desconectado: " + _connected->name);
    _connected.reset();
    saveSelectedDevice(std::nullopt);
  } catch (const std::exception& e) {
    log(std::string("Erro ao desconectar: ") + e.what());
  }
}

// No id removes the preference, and reconnectSaved then has nothing to look for.
void MidiService::saveSelectedDevice(const std::optional<std::string>& id) {
  if (id) {
    _prefs.setText(kSelectedDeviceKey, *id);
  } else {
    _prefs.remove(kSelectedDeviceKey);
  }
}

void MidiService::onPacket(const std::vector<std::uint8_t>& packet) {
  if (packet.empty()) return;
  auto key = triggerKeyOf(packet);
  if (!key) {
    // Note-offs and low controller values are the normal traffic of a device; only a message
    // that cannot be read at all is worth a line.
    const std::size_t needed = channelMessageLength(packet[0]);
    // A first byte below 0x80 is data without a status. A note-on of two bytes is also reported,
    // since it needs three. System messages have a needed length of 0 and pass without a line.
    if (packet[0] < 0x80 || (needed && packet.size() < needed)) {
      log("Mensagem MIDI malformada ignorada: " + hexBytes(packet));
    }
    return;
  }
  if (_onTriggerKey) _onTriggerKey(*key);
}

// The subscriptions end first, before the device is let go. The saved id is not touched, so the
// next run can reconnect.
void MidiService::dispose() {
  _packets.cancel();
  _setup.cancel();
  if (_connected && _platform) {
    try {
      _platform->disconnect(*_connected);
    } catch (...) {
    }
  }
  // With the platform cleared, the destructor's own call after an explicit dispose skips the
  // disconnect, and later calls to connect or listDevices do nothing.
  _platform = nullptr;
}

}  // namespace corvane
