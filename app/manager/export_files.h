#pragma once

#include <filesystem>
#include <string>

namespace corvane::export_files {

// A new folder of mode 0700 with a unique name (prefix + random letters) inside `root`, or
// inside the system's temporary folder when `root` is empty. Other users of the machine can
// neither list nor read what an export or import stages there. Throws on failure.
std::filesystem::path makePrivateFolder(const std::filesystem::path& root, const std::string& prefix);

// Copies `source` to `destination` through a hidden temporary file in the destination's
// folder, synced and then renamed over the destination: the destination holds the old file
// or the whole new one, never a part. On failure the temporary file is removed and the error
// is thrown (std::runtime_error with the system's reason). Any thread.
void saveCopy(const std::filesystem::path& source, const std::filesystem::path& destination);

// Removes a folder with everything in it; errors are ignored. Any thread.
void removeQuietly(const std::filesystem::path& folder);

}  // namespace corvane::export_files
