#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::safe_paths {

// Whether a name from outside (a playlist id, a received file name) can be one component
// of a path: refuses "", ".", "..", and any name holding '/', '\', ':' or NUL.
// `reason` (when given) says why a name is refused.
bool isSafeName(std::string_view name, std::string* reason = nullptr);

// A relative path from outside (a cue's sound path, a zip entry) in normal form: '/' and
// '\' both separate, empty and "." parts are dropped, ".." removes the part before it. The
// result uses '/'. Refuses an absolute path, a drive letter ("C:..."), NUL, a path that
// climbs above its folder, and one that names the folder itself ("", "a/..").
std::optional<std::string> normaliseRelativePath(std::string_view path, std::string* reason = nullptr);

// base + the normalised relative path, or nothing when the path is refused.
std::optional<std::string> resolveInside(const std::string& base, std::string_view relative,
                                         std::string* reason = nullptr);

}  // namespace corvane::safe_paths
