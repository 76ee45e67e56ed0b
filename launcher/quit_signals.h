#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;

namespace corvane::launcher {

class ShellWindow;

// SIGTERM, SIGINT and SIGHUP (a logout, `systemctl stop`, `kill`, Ctrl+C in a terminal) end
// the application as the window's own close does: the window gets a close, so the same
// saves, the same audio stop and the same exit code follow. The handler only writes one byte
// to a pipe (all a signal handler may safely do); the close itself runs on the UI thread when
// Qt's event loop reads the pipe. POSIX only, and one per process: the handler has one pipe.
class QuitSignals final : public QObject {
 public:
  explicit QuitSignals(ShellWindow& window);
  // Gives the three signals back the handling they had before.
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // False when the pipe or the handlers could not be set up (the signals then end the
  // process as before); the reason went to standard error.
  bool installed() const { return _installed; }

 private:
  void readSignals();

  QPointer<ShellWindow> _window;
  QSocketNotifier* _notifier = nullptr;  // a child of this object
  bool _installed = false;
};

}  // namespace corvane::launcher
