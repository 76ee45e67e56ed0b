#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Whether a cue's sound file is there, as far as the file system can tell. `unknown` is a
// file system that could not answer (a folder without permission, a dead mount), which
// callers must not mistake for a missing file.
enum class FilePresence { present, absent, unknown };

// A regular file (after symlinks) is present; nothing at the path, or something that is not
// a file (a folder), is absent. The path is used as stored, unresolved.
FilePresence checkFilePresence(const std::string& path);

// "assets/..." names a sound packaged with the application, never a file on disk.
bool isPackagedSoundPath(std::string_view path);

}  // namespace corvane
