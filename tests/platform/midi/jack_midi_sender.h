#pragma once

#include "tests/platform/audio/jack_test_clients.h"

namespace corvane::miditest {

// A MIDI source on the JACK server JACK_DEFAULT_SERVER names, in a process of its own.
using JackMidiSender = audiotest::JackPedal;

}  // namespace corvane::miditest
