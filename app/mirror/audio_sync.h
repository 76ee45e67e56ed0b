#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/remote/remote_client.h"
#include "app/remote/remote_host_controller.h"
#include "app/remote/remote_message.h"
#include "base/loop.h"
#include "base/state_holder.h"
#include "base/task.h"

namespace corvane {

// Largest chunk of a transfer, in bytes.
inline constexpr std::int64_t kAudioChunkBytes = 16'384;
// Largest file a device accepts to receive (2 GiB): a manifest above it is refused at once.
inline constexpr std::int64_t kMaxAudioTransferBytes = std::int64_t{2} << 30;
// Room a device keeps free on its disk after a received file.
inline constexpr std::int64_t kAudioDiskReserveBytes = 64LL << 20;
// Transfers a device keeps open at once; a manifest beyond them is refused.
inline constexpr std::size_t kMaxOpenClientTransfers = 8;
// Transfers the show computer keeps open at once.
inline constexpr std::size_t kMaxOpenHostTransfers = 32;

// The six extensions a received file may carry, in the order they are tried.
const std::vector<std::string>& acceptedAudioExtensions();
// The extension a received file is stored under: the announced one in lowercase when it is
// accepted, ".mp3" for anything else.
std::string storedAudioExtension(const std::optional<std::string>& announced);
// The source path's text from its last "." (case kept), ".mp3" when it has none.
std::string announcedAudioExtension(const std::string& path);
// True for a 64-character hexadecimal SHA-256.
bool isSha256Hex(std::string_view text);
std::string lowercaseHex(std::string text);
// A plain file name that stays inside its folder: not empty, no "/", "\", "..", NUL, drive
// letter or absolute form.
bool isSafeLocalFileName(std::string_view name);
// folder / name, or none when the name could leave the folder.
std::optional<std::filesystem::path> childFile(const std::filesystem::path& folder, std::string_view name);

// Standard base64 with "=" padding.
std::string base64Encode(std::string_view bytes);
// None for anything but well-formed standard base64 with padding.
std::optional<std::string> base64Decode(std::string_view text);

// Deletes the file when it exists; never fails.
void deleteIfExists(const std::filesystem::path& file);

// Where a transfer's file and encoding work runs: the shared worker pool unless a test hands
// in its own queue. Called on the loop thread.
struct AudioSyncWorkers {
  std::function<void(std::function<void()>)> submitJob;
  void submit(std::function<void()> job);
};

// The show computer's side of the audio file transfer: announces a file by hash and size to
// one paired device and streams it in chunks, one in flight at a time. Loop thread only; the
// hash and the chunks' reads, encoding and sealing run on the workers, so a GO is never held
// behind them.
class AudioSyncHost {
 public:
  using Progress = std::function<void(const std::string& transferId, std::int64_t ackedBytes, std::int64_t size)>;

  // Installs itself as the controller's companion handler; whoever routes companion messages
  // in front of it takes handler() and passes on what it does not handle.
  AudioSyncHost(Loop& loop, RemoteHostController& controller);
  ~AudioSyncHost();
  AudioSyncHost(const AudioSyncHost&) = delete;
  AudioSyncHost& operator=(const AudioSyncHost&) = delete;

  RemoteHostController::CompanionHandler handler();

  // Completes once the manifest was sent or refused.
  Task<void> startTransfer(std::string deviceId, std::string transferId, std::string path);
  void cancelTransfer(const std::string& transferId);

  Progress onProgress;
  AudioSyncWorkers workers;

  bool hasTransfer(const std::string& transferId) const { return _transfers.count(transferId) > 0; }
  std::size_t transferCount() const { return _transfers.size(); }

  struct ChunkSource;
  struct PreparedChunk;

 private:
  struct Transfer {
    std::string transferId;
    std::string deviceId;
    std::string path;
    std::string hash;
    std::int64_t size = 0;
    std::int64_t nextOffset = 0;
    std::int64_t ackedBytes = 0;
    std::int64_t nextIndex = 0;
    std::optional<std::int64_t> pendingIndex, pendingOffset, pendingLength;
    // The file, opened at the first chunk and kept for the others.
    std::shared_ptr<ChunkSource> source;
    // Reads belong to a round; a resume starts a new one and the reads before it go stale.
    std::uint64_t round = 0;
    // The chunk after the one in flight is read while the device answers, so an
    // acknowledgement finds it ready: at most one read under way and one chunk ready.
    bool reading = false;
    std::shared_ptr<PreparedChunk> ready;
    // An acknowledgement (or the request) wants the next chunk sent once it is read.
    bool wanted = false;
  };

  void handleMessage(const std::string& deviceId, const RemoteMessage& message);
  void handleSyncRequest(const std::string& deviceId, const Json& payload);
  void handleChunkAck(const std::string& deviceId, const Json& payload);
  void handleCommit(const std::string& deviceId, const Json& payload);
  void handleAbort(const std::string& deviceId, const Json& payload);
  void sendNextChunk(const std::string& transferId);
  void startRead(Transfer& t);
  Task<void> keepRead(std::string transferId, std::uint64_t round, Task<PreparedChunk> reading);
  // Sends the ready chunk when it is the next one and wanted; then reads the one after it.
  void sendReady(const std::string& transferId);
  void onControllerStateChanged();

  Loop& _loop;
  RemoteHostController& _controller;
  std::map<std::string, Transfer> _transfers;
  std::uint64_t _rounds = 0;
  Subscription _controllerSubscription;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The receiving device's side: stores each file under its hash in its folder, continues a
// partial file left by an earlier run, verifies size and hash, and moves the file into place
// by a rename. Loop thread only; the checks of held files, the chunks' decoding and writes and
// the final hash run on the workers.
class AudioSyncClient {
 public:
  using FileReady = std::function<void(const std::string& hash, const std::string& path)>;
  using FreeSpace = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;

  AudioSyncClient(Loop& loop, std::filesystem::path folder, RemoteClient& client);
  ~AudioSyncClient();
  AudioSyncClient(const AudioSyncClient&) = delete;
  AudioSyncClient& operator=(const AudioSyncClient&) = delete;

  FileReady onFileReady;
  // Free bytes on the folder's disk; a seam for tests (default: the file system's answer).
  FreeSpace freeSpace;
  AudioSyncWorkers workers;

  void abortTransfer(const std::string& transferId);
  void cancelAll();
  void dispose();

  const std::filesystem::path& folder() const { return _folder; }
  std::size_t transferCount() const { return _transfers.size(); }

  struct Sink;
  struct HeldFiles;
  struct WrittenChunk;

 private:
  struct Transfer {
    std::string hash;
    std::int64_t size = 0;
    std::filesystem::path partFile;
    std::filesystem::path finalPath;
    std::int64_t nextIndex = 0;
    // The partial file, opened for appending at the first chunk and kept for the others;
    // closed before the file is checked, moved or deleted, and none while a re-announce of
    // the transfer is looked at.
    std::shared_ptr<Sink> sink;
    // This record among every record the client made: a write that comes back finds out
    // whether its record is still the one it was started for.
    std::uint64_t serial = 0;
    // A chunk is being written; the host sends the next only after its acknowledgement.
    bool writing = false;
  };

  void onMessage(const RemoteMessage& message);
  void onClientStateChanged();
  void handleManifest(const Json& payload);
  Task<void> openTransfer(std::string transferId, std::string hash, std::int64_t size, std::filesystem::path partFile,
                          std::filesystem::path finalPath, Task<HeldFiles> inspecting);
  void handleChunk(const Json& payload);
  Task<void> storeChunk(std::string transferId, std::uint64_t serial, std::int64_t index, std::int64_t offset,
                        Task<WrittenChunk> writing);
  Task<void> verifyAndPlace(std::string transferId, std::string hash, std::string finalPath, Task<bool> verifying);
  void handleCancel(const Json& payload);
  // Checks a complete partial file, moves it into place and commits; on any failure deletes
  // it and aborts. Ends the record in both cases.
  void finish(const std::string& transferId);
  // Closes the record's partial file (if open) and gives the record back.
  static Transfer& closedRecord(Transfer& t);
  // Removes the record and deletes its partial file; gives its hash, none without a record.
  std::optional<std::string> endRecord(const std::string& transferId);
  // Answers a manifest with an abort of the announced hash, ending any record of the transfer.
  void refuseManifest(const std::string& transferId, const std::string& hash);
  void send(const std::string& type, Json payload, const std::string& commandPrefix);
  void sendAbort(const std::string& transferId, const std::string& hash);

  Loop& _loop;
  std::filesystem::path _folder;
  RemoteClient* _client;
  std::map<std::string, Transfer> _transfers;
  std::uint64_t _serials = 0;
  Subscription _sub;
  Subscription _stateSub;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace corvane
