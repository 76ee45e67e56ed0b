/*
 * Passes trace lines to one process-wide printer, guarded by a mutex, or to standard error when
 * none is set.
 */
#include "app/foundation/debug_print.h"

#include <cstdio>
#include <mutex>

namespace corvane {

namespace {
std::mutex gMutex;
DebugPrinter gPrinter;
bool gSilent = false;
}  // namespace

void silentDebugPrint(const std::string&) {}

void setDebugPrinter(DebugPrinter printer) {
  std::lock_guard lock(gMutex);
  // Matches only silentDebugPrint stored directly; a lambda wrapping it counts as a real printer.
  const auto* target = printer.target<void (*)(const std::string&)>();
  gSilent = target && *target == &silentDebugPrint;
  gPrinter = std::move(printer);
}

bool debugPrintEnabled() {
  std::lock_guard lock(gMutex);
  return !gSilent;
}

void debugPrint(const std::string& line) {
  DebugPrinter printer;
  {
    std::lock_guard lock(gMutex);
    if (gSilent) return;
    // Copied so the printer runs unlocked and may itself call debugPrint.
    printer = gPrinter;
  }
  if (printer) {
    printer(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace corvane
