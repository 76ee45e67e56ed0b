#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/library/library_file_system.h"

// The library's writes, moves, removals and hashes, each made of single steps of a
// LibraryFileSystem so that a crash between any two steps is a case the journal covers.
// Synchronous; run on the thread pool.
namespace corvane::file_steps {

// Creates the folder and every missing parent, one level at a time from the top.
void makeFolders(LibraryFileSystem& fs, const std::string& folder);

// Whether the previous content is kept beside the file as path + ".bak". The shows index and
// the cue files keep one (their readers fall back to it); light copies and the journal, which
// are fallbacks or scratch themselves, do not.
enum class Previous { keep, drop };

// Replaces the file so that a crash at any step leaves the old or the new content at `path`:
// parents created, the new content written to ".tmp" and flushed, then the old content
// copied to ".bak" (when kept; through ".bak.tmp", so the older ".bak" stands until the copy
// is whole), the ".tmp" moved over the file, the folder synced. A failure removes the ".tmp"
// when it can and throws the step's error; a failure of the new content leaves the ".bak".
void writeAtomically(LibraryFileSystem& fs, const std::string& path, std::string_view bytes,
                     Previous previous = Previous::keep);

// Removes a file, or a folder with everything in it (deepest first); nothing there is fine.
// Links are removed, never followed.
void removeTree(LibraryFileSystem& fs, const std::string& path);

// Copies one file's bytes to a new place, flushed; `to` is replaced when it exists.
void copyFile(LibraryFileSystem& fs, const std::string& from, const std::string& to);

// Lowercase hexadecimal SHA-256.
std::string sha256Hex(std::string_view bytes);

// Every file below the folder with its path relative to it ('/' separated), sorted by that
// path in byte order. Folders are not entries; links are skipped.
std::vector<std::pair<std::string, std::string>> filesBelow(LibraryFileSystem& fs, const std::string& folder);

// The content hash of a folder: SHA-256 over "<UTF-16 length of the relative path>:<relative
// path>:<SHA-256 of the file>;" for every file in filesBelow order. An empty folder hashes as
// the empty text.
std::string contentHash(LibraryFileSystem& fs, const std::string& folder);
// The same over an explicit list of (relative path, file), in the given order.
std::string hashEntries(LibraryFileSystem& fs, const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace corvane::file_steps
