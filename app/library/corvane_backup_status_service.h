#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/async_mutex.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"
#include "app/storage/save_recorder.h"

namespace corvane {

class PreferenceStore;

// The states of the cloud-drive backup, in their stored order; stored by name. `protected_`
// is stored as "protected" (the bare word is reserved in C++).
enum class CorvaneBackupState {
  notConnected,
  noBackup,
  pendingChanges,
  preparing,
  uploading,
  protected_,
  newerAvailable,
  offline,
  driveFull,
  loginExpired,
  missingAudio,
  interrupted,
  integrityError,
};

const char* corvaneBackupStateName(CorvaneBackupState state);
std::optional<CorvaneBackupState> corvaneBackupStateFromName(std::string_view name);

struct CorvaneBackupStatusSnapshot {
  CorvaneBackupState state = CorvaneBackupState::notConnected;
  std::optional<std::chrono::sys_time<std::chrono::milliseconds>> lastValidAt;
  std::optional<std::string> sha256;
  std::optional<std::string> accountEmail;

  bool operator==(const CorvaneBackupStatusSnapshot&) const = default;
};

// The preference store failed while the record was being updated.
class CorvaneBackupStatusError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The backup status record in the preference store, with the local revision counter that
// every save of the user's data raises (shows index, playlist index, a playlist, the home
// settings, the GO and STOP keys). Nothing in this build uploads a backup; the counter and
// the "pendingChanges" state are what the savers leave behind for one that will.
//
// Loop thread only. The preference writes run on the shared thread pool (each is a synced
// file write); tests pump their ManualLoop with waitForExternal until markChanged is done.
class CorvaneBackupStatusService final : public SaveRecorder {
 public:
  static constexpr const char* kLocalRevisionKey = "corvane_backup_local_revision";
  static constexpr const char* kStateKey = "corvane_drive_backup_state";
  static constexpr const char* kMessageKey = "corvane_drive_backup_message";
  static constexpr const char* kAccountEmailKey = "corvane_drive_backup_account_email";
  static constexpr const char* kLastValidAtKey = "corvane_drive_backup_last_valid_at";
  static constexpr const char* kSha256Key = "corvane_drive_backup_sha256";
  static constexpr const char* kPendingMessage = "Alterações pendentes";

  // Without a store, every call takes PreferenceStore::instance() at that moment.
  explicit CorvaneBackupStatusService(Loop& loop, std::shared_ptr<PreferenceStore> store = nullptr);
  // Takes mainLoop() and PreferenceStore::instance() at each call, so tests that install
  // their own loop and store reach this one too.
  CorvaneBackupStatusService();
  ~CorvaneBackupStatusService();
  CorvaneBackupStatusService(const CorvaneBackupStatusService&) = delete;
  CorvaneBackupStatusService& operator=(const CorvaneBackupStatusService&) = delete;

  // Built on first use; see the constructor without arguments.
  static CorvaneBackupStatusService& instance();

  // Raises the revision by one, marks the backup as pending when a drive account is
  // recorded, and publishes the new snapshot. Calls run one at a time, in the order they
  // were made, so no increment is lost. Throws CorvaneBackupStatusError when the store
  // cannot write; the next call runs all the same.
  Task<void> markChanged() override;

  // The record as the store holds it now (the store answers from memory).
  static CorvaneBackupStatusSnapshot readSnapshot(const PreferenceStore& store);

  // The last published snapshot; starts as notConnected with nothing else.
  StateHolder<CorvaneBackupStatusSnapshot>& status();

  // For tests: whether a markChanged is running, and how many wait behind it.
  bool isRunning() const { return _turns && _turns->isLocked(); }
  std::size_t waitingCount() const { return _turns ? _turns->waitingCount() : 0; }

 private:
  class StatusHolder;

  Loop& loop() const;
  AsyncMutex& turns();

  Loop* _loop = nullptr;
  std::shared_ptr<PreferenceStore> _store;
  std::unique_ptr<StatusHolder> _status;
  // One markChanged at a time, first come first served; made on first use, on loop().
  std::unique_ptr<AsyncMutex> _turns;
};

}  // namespace corvane
