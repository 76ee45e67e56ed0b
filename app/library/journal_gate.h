#pragma once

#include <memory>
#include <string>

namespace corvane {

// Which journals of this process are open, by journal file. An operation holds its journal
// from the moment it starts opening it until it commits, rolls back or drops its handle; a
// second opening, and a recovery, of a held journal are refused. A hold whose rollback failed
// is `broken`: its journal stays on disk for the next load, and until then nothing may write
// over the files it will put back. Loop thread only.
class JournalHold {
 public:
  enum class Status { none, open, broken };

  // Throws ShowLibraryStateError (ShowDataSafetyService::kJournalBusyMessage) when held.
  static std::shared_ptr<JournalHold> take(const std::string& journal);
  static Status statusOf(const std::string& journal);

  explicit JournalHold(std::string journal) : _journal(std::move(journal)) {}
  ~JournalHold();
  JournalHold(const JournalHold&) = delete;
  JournalHold& operator=(const JournalHold&) = delete;

  void markBroken();
  void markOpen();

 private:
  std::string _journal;
};

}  // namespace corvane
