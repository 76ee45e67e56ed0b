/*
 * Composes single file-system steps into larger operations whose order matters: creating folder
 * chains, replacing a file, removing a tree and hashing a folder's content. Step errors pass
 * through to the caller, except where writeAtomically sheds a leftover or fails to make its backup
 * copy. The folder hash runs from a sorted listing through a text of names and file hashes to one
 * final hash, so it does not depend on the order in which the disk lists entries.
 */
#include "app/library/file_steps.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "base/utf8.h"

namespace corvane::file_steps {

namespace fs = std::filesystem;

namespace {

std::string parentOf(const std::string& path) {
  return fs::path(path).parent_path().string();
}

// An empty folder gives the bare name, and a folder ending in a slash gets no second one.
std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Goes down the tree carrying two paths: the one to open and the one relative to the starting
// folder. From "/a", the file "/a/b/c.txt" comes out as ("b/c.txt", "/a/b/c.txt").
void collect(LibraryFileSystem& files, const std::string& folder, const std::string& prefix,
             std::vector<std::pair<std::string, std::string>>& out) {
  for (const auto& entry : files.listFolder(folder)) {
    const std::string path = join(folder, entry.name);
    const std::string relative = prefix.empty() ? entry.name : prefix + "/" + entry.name;
    if (entry.kind == EntryKind::file) {
      out.emplace_back(relative, path);
    } else if (entry.kind == EntryKind::folder) {
      collect(files, path, relative, out);
    }
  }
}

}  // namespace

void makeFolders(LibraryFileSystem& files, const std::string& folder) {
  if (folder.empty()) return;
  std::vector<std::string> missing;
  fs::path at = fs::path(folder).lexically_normal();
  // Climbs until a folder exists, noting what is missing. With only /data present, /data/a/b notes
  // /data/a/b and then /data/a; the loop below creates them in reverse.
  while (!at.empty() && at != at.root_path()) {
    const EntryKind kind = files.kindOf(at.string());
    if (kind == EntryKind::folder) break;
    // Something other than a folder in the way is found during the climb, before any folder has
    // been created.
    if (kind != EntryKind::missing) throw FileStepError("create folder", at.string(), ENOTDIR);
    missing.push_back(at.string());
    at = at.parent_path();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) files.makeFolder(*it);
}

void writeAtomically(LibraryFileSystem& files, const std::string& path, std::string_view bytes, Previous previous) {
  const std::string folder = parentOf(path);
  makeFolders(files, folder);
  const std::string tmp = path + ".tmp";
  // Swallows its own step error so that the bare `throw` after it still passes on the error that
  // made the cleanup necessary.
  auto dropQuietly = [&files](const std::string& file) {
    try {
      files.removeFile(file);
    } catch (const FileStepError&) {
    }
  };
  // The new content first: a write that fails (a full disk) leaves the .bak as it was.
  try {
    files.writeFile(tmp, bytes);
  } catch (const FileStepError&) {
    dropQuietly(tmp);
    throw;
  }
  if (previous == Previous::keep) {
    // Losing this copy never stops the write: the file itself is intact until the move. The
    // copy takes the .bak name only once it is whole, so a failed copy keeps the older .bak.
    const std::string copy = path + ".bak.tmp";
    try {
      // Without an old file there is nothing to copy, so a first write makes no .bak and leaves an
      // existing one alone.
      if (auto old = files.readFile(path)) {
        files.writeFile(copy, *old);
        files.rename(copy, path + ".bak", true);
      }
    } catch (const FileStepError&) {
      dropQuietly(copy);
    }
  }
  try {
    // Needs the temporary beside the target: a rename replaces a file in one step only within the
    // same file system.
    files.rename(tmp, path, true);
  } catch (const FileStepError&) {
    dropQuietly(tmp);
    throw;
  }
  // Makes the rename itself last through a crash. An error here reaches the caller when the new
  // content is already in place.
  files.syncFolder(folder);
}

void removeTree(LibraryFileSystem& files, const std::string& path) {
  const EntryKind kind = files.kindOf(path);
  if (kind == EntryKind::missing) return;
  if (kind != EntryKind::folder) {
    files.removeFile(path);
    return;
  }
  // The folder must be empty before removeFolder. If a step fails midway, a later call goes on
  // with what remains.
  for (const auto& entry : files.listFolder(path)) removeTree(files, join(path, entry.name));
  files.removeFolder(path);
}

void copyFile(LibraryFileSystem& files, const std::string& from, const std::string& to) {
  auto bytes = files.readFile(from);
  // A missing source is refused before `to` is touched.
  if (!bytes) throw FileStepError("copy", from, ENOENT);
  files.writeFile(to, *bytes);
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  // Each byte gives two characters, high half first, so 0x3f becomes "3f" and the 32 bytes of the
  // digest become 64 characters.
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0f];
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> filesBelow(LibraryFileSystem& files, const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  collect(files, folder, "", out);
  // Compares bytes, not letters: "B.txt" comes before "a.txt" whatever the locale.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

std::string contentHash(LibraryFileSystem& files, const std::string& folder) {
  return hashEntries(files, filesBelow(files, folder));
}

// Each entry adds a piece such as "5:a.txt:<64 hex digits>;". The length counts UTF-16 units, so
// "é.txt" is also 5, although it takes 6 bytes in UTF-8. Only one file's bytes are held at a time.
std::string hashEntries(LibraryFileSystem& files, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text;
  for (const auto& [relative, path] : entries) {
    auto bytes = files.readFile(path);
    // A file that vanished since the listing is an error; skipping it would give a valid-looking
    // hash of less content.
    if (!bytes) throw FileStepError("hash", path, ENOENT);
    // A name that is not UTF-8 has no UTF-16 length; its byte count still tells names apart.
    const std::size_t length = utf8::utf16Length(relative).value_or(relative.size());
    text += std::to_string(length);
    text += ':';
    text += relative;
    text += ':';
    text += sha256Hex(*bytes);
    text += ';';
  }
  return sha256Hex(text);
}

}  // namespace corvane::file_steps
