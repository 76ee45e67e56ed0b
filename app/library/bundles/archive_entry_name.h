#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::archive {

// The one check every name read from an archive goes through before it touches a path.
// Both '/' and '\' separate parts. Refused: an empty name, a rooted name (leading
// separator), a drive letter or any ':', NUL and every other control character, malformed
// UTF-8, and any part that is empty, "." or "..". A name ending in a separator is a folder
// entry and is refused as a file name. The answer is the name with '/' separators.
std::optional<std::string> safeEntryName(std::string_view name, std::string* reason = nullptr);

// destination / the checked name, or nothing when the name is refused or the joined path
// would not lie inside destination. Never join an unchecked name: path::operator/ replaces
// the base when its right side is rooted.
std::optional<std::filesystem::path> entryPathInside(const std::filesystem::path& destination,
                                                     std::string_view name, std::string* reason = nullptr);

// The last part of a name with either separator ("" for a name ending in one).
std::string_view entryFileName(std::string_view name);

}  // namespace corvane::archive
