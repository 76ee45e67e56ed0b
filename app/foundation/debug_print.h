#pragma once

#include <functional>
#include <string>

namespace corvane {

// Developer trace lines ("[VisionLive] ...", "📁 [Storage] ..."). They are never part of the
// event log. Until start-up installs the silent printer they go to standard error.
using DebugPrinter = std::function<void(const std::string& line)>;

void debugPrint(const std::string& line);
void setDebugPrinter(DebugPrinter printer);
// Drops every line: the delivered build's printer.
void silentDebugPrint(const std::string& line);
// Whether a printer other than the silent one is installed, so callers can skip composing.
bool debugPrintEnabled();

}  // namespace corvane
