#pragma once

namespace corvane {

// The sound host's MIDI mode (platform/audio/sound_host_link.h): one JACK client with one
// MIDI input port for one server life. Says "ready" once the client runs (or "fail" with the
// reason and ends), "sources" with the full names of the server's MIDI sources after every
// change (listed every second, or at once on "poll"), "midi" with the bytes of every message
// from the connected source (hex), and "gone" when the server shut down, and then ends.
// Takes "want" with the source to connect (none: disconnect), "poll" and "quit". Returns the
// process's exit status.
int runMidiHost();

}  // namespace corvane
