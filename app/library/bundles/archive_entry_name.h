#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::archive {

// ---- names read from an archive ----

// Whether a name read from an archive may be looked at at all: valid UTF-8 without NUL or any
// other control character. An archive holding another name is refused as a whole.
bool isReadableName(std::string_view name, std::string* reason = nullptr);

// Why an entry of this name makes its archive refused on reading, or nothing when it may be
// read: unreadable, rooted ('/' or '\' first, so a UNC name \\server\share too), or a drive at
// its start (C:x, C:\x, C:/x). On every platform: a name joined to a folder on Windows,
// where the bundles are made and read, is a path outside it. Every importer asks this of every
// entry before it writes anything.
std::optional<std::string> unreadableEntryName(std::string_view name);

// The file an entry's relative name gives inside `folder`: every '\' taken as '/', "." parts
// dropped and each part followed by ".." dropped with it. Nothing for a name that is
// refused by unreadableEntryName, empty once normalised, or still climbs out of the folder ("a/../b" is
// "b"; "a/../../b" is refused). Never join an unchecked name: path::operator/ replaces the
// base when its right side is rooted.
std::optional<std::filesystem::path> resolveArchiveEntry(const std::filesystem::path& folder, std::string_view name,
                                                         std::string* reason = nullptr);

// The same for an entry that lies in a folder of the archive, `prefix` ("playlists/<id>/"),
// unpacked into `folder`: the whole name is judged by unreadableEntryName (so a drive only at
// its start, as the writer judges it in unwritableEntryName), the rest after the prefix must
// not be rooted and is resolved as above. So a file named "a:notes.txt" at the top of that
// folder, which the writer takes, is taken here too. Nothing for a name that does not begin
// with the prefix.
std::optional<std::filesystem::path> resolveArchiveEntryUnder(const std::filesystem::path& folder, std::string_view name,
                                                              std::string_view prefix, std::string* reason = nullptr);

// The last part of a name with either separator ("" for a name ending in one).
std::string_view entryFileName(std::string_view name);

// The last part of a name as a file name to write inside a folder, or nothing when no file of
// that name can be written there: empty, "." or "..", or unreadable.
std::optional<std::string> entryFilePart(std::string_view name);

// A strict check for one plain name (an id used as a folder name): readable, no separator
// of either kind, no ':', not "." or "..".
bool isPlainName(std::string_view name);

// ---- names written into an archive ----

// Why no archive of ours may hold an entry of this name, or nothing when it may: empty,
// unreadable, rooted, a '\' (a separator to many readers), a drive ("C:" at its start), an
// empty, "." or ".." part, or a trailing '/'.
std::optional<std::string> unwritableEntryName(std::string_view name);

// A file name of this computer as one part of an entry name that every reader takes as it is:
// malformed UTF-8, control characters and the separators ('\' is one to many readers) each
// become "_", and a name longer than 240 bytes is cut (at a character, its extension kept) so
// that a counter added to make it unique still fits. Everything else stays as the operator
// named the file ("Ato 1: abertura.wav" travels as it is).
std::string portableFileName(std::string_view name);

// A relative path of this computer ('/' between its parts) as an entry name: each part
// passed through portableFileName.
std::string portableEntryPath(std::string_view relative);

// ---- sound files of this computer ----

// The file names a stored cue path may mean, to look it up in a media folder: its own file
// name here, then, when that holds a '\', the part after the last one (a path written on
// Windows).
std::vector<std::string> storedFileNames(const std::string& path);

}  // namespace corvane::archive
