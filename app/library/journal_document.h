#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One file an operation may touch, with its text before the operation (none: it did not
// exist).
struct JournalFileSnapshot {
  std::string path;
  std::optional<std::string> raw;
  friend bool operator==(const JournalFileSnapshot&, const JournalFileSnapshot&) = default;
};

// A folder the operation is about to create, removed by a rollback only when it lies
// strictly inside `root` (the Playlists folder).
struct JournalCreatedDirectory {
  std::string path;
  std::string root;
  friend bool operator==(const JournalCreatedDirectory&, const JournalCreatedDirectory&) = default;
};

// A playlist moved into the trash under the journal: its entry folder, the playlist folder
// inside it, its place in Playlists and its content hash when it was trashed.
struct JournalTrashRecord {
  std::string root;
  std::string trashed;
  std::string target;
  std::optional<std::string> contentHash;
  friend bool operator==(const JournalTrashRecord&, const JournalTrashRecord&) = default;
};

// The operation journal "Transactions/show_data.json": everything a rollback needs to put the
// data folder back as it was before an operation of several files.
struct JournalDocument {
  std::vector<JournalFileSnapshot> files;
  std::vector<std::string> createdMedia;
  // None in the journals of a playlist write, which create no folder.
  std::optional<std::vector<JournalCreatedDirectory>> createdDirectories;
  std::vector<JournalTrashRecord> trash;

  // Compact JSON, keys in the order "version" (2), "files", "createdMedia",
  // ["createdDirectories"], "trash". Throws when a snapshot's text is not UTF-8 (a journal
  // that could not be written back exactly is no journal).
  std::string encode() const;
  // Reads a journal; a missing or null array is empty. None, with `error`, when the text is
  // not a JSON object or a member has the wrong kind.
  static std::optional<JournalDocument> decode(std::string_view text, std::string* error = nullptr);

  friend bool operator==(const JournalDocument&, const JournalDocument&) = default;
};

}  // namespace corvane
