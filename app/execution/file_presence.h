#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/loop.h"
#include "base/task.h"

namespace corvane {

// Whether a cue's sound file is there, as far as the file system can tell. `unknown` is a
// file system that could not answer (a folder without permission, a dead mount), which
// callers must not mistake for a missing file.
enum class FilePresence { present, absent, unknown };

// A regular file (after symlinks) is present; nothing at the path, or something that is not
// a file (a folder), is absent. The path is tested as it stands, so callers hand the file the
// engine will open: a list loaded for playing has its stored relative paths resolved by the
// load, and the show manager resolves a show's lists for the pre-show check. Blocks for as
// long as the file system takes to answer (a sleeping disk, a network share): never on the
// loop thread while a show runs; there, use checkFilePresenceInBackground.
FilePresence checkFilePresence(const std::string& path);

// The same test on the worker pool; the caller resumes on `loop` with the answer, and the
// loop goes on with other work (a GO, a STOP) while the file system takes its time.
Task<FilePresence> checkFilePresenceInBackground(Loop& loop, std::string path);

// The presence of each path, in order, tested on the worker pool, several at once; the
// caller resumes on `loop` with the answers. `test` stands in for checkFilePresence (empty:
// that one); it is called on the pool's threads, several at once. A test that throws
// answers `unknown`.
using FilePresenceTest = std::function<FilePresence(const std::string& path)>;
Task<std::vector<FilePresence>> checkFilesPresenceInBackground(Loop& loop, std::vector<std::string> paths,
                                                               FilePresenceTest test = {});

// "assets/..." names a sound packaged with the application, never a file on disk.
bool isPackagedSoundPath(std::string_view path);

// Test seam: a process-wide stand-in for the file system's answer, called by every presence
// test on whatever thread runs it (stall tests block in it). Null: the file system. Never set
// in the product.
namespace file_presence::testing {
using Probe = FilePresence (*)(const std::string& path);
void setProbe(Probe probe);
}  // namespace file_presence::testing

}  // namespace corvane
