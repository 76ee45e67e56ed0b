#pragma once

#include <functional>
#include <string>

namespace corvane {

// Trace lines of the audio engine ("🔊 [Play] ...", "🧠 [MemoryMgr] ..."). They are for a
// developer's console only: silent unless a sink is installed, never part of the event log.
// Callers test audioDebugEnabled() before composing a line, so a silent build pays nothing.
// Loop thread only.
using AudioDebugSink = std::function<void(const std::string&)>;
void setAudioDebugSink(AudioDebugSink sink);
bool audioDebugEnabled();
void audioDebug(const std::string& line);

// Seconds as the trace lines show them: "2.0", "0.25", "12.5".
std::string formatSeconds(double seconds);

}  // namespace corvane
