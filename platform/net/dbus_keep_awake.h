#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/api/keep_awake.h"

namespace corvane {

// Keeps the screen awake through the desktop's org.freedesktop.ScreenSaver service on the
// session bus (Inhibit / UnInhibit). Where there is no session bus or no such service, every
// change is accepted and does nothing. Loop thread only; needs a running Qt event loop.
class DBusKeepAwake final : public KeepAwake {
 public:
  DBusKeepAwake();
  ~DBusKeepAwake() override;

  Task<void> setEnabled(bool enabled) override;
  bool enabled() const override { return _wanted; }
  // Whether the desktop offers the service at all.
  bool serviceAvailable() const { return _available; }

 private:
  struct Shared;
  Task<void> inhibit();
  Task<void> uninhibit();

  bool _available = false;
  bool _wanted = false;
  std::shared_ptr<Shared> _shared;
};

}  // namespace corvane
