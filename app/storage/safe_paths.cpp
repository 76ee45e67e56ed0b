/*
 * Judges names and relative paths by their characters alone, without looking at the disk.
 * resolveInside relies on normaliseRelativePath for every refusal and passes its reason through,
 * so a joined path is built only from parts that stay below the base.
 */
#include "app/storage/safe_paths.h"

#include <vector>

namespace corvane::safe_paths {

namespace {

// Lets a check record its reason and return in one statement, for both bool and optional results.
template <typename T>
T refuse(std::string* reason, const char* why, T value) {
  if (reason) *reason = why;
  return value;
}

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool isSafeName(std::string_view name, std::string* reason) {
  if (name.empty()) return refuse(reason, "empty name", false);
  if (name == "." || name == "..") return refuse(reason, "name is a folder reference", false);
  for (char c : name) {
    if (c == '/' || c == '\\') return refuse(reason, "name holds a path separator", false);
    if (c == ':') return refuse(reason, "name holds a colon", false);
    if (c == '\0') return refuse(reason, "name holds NUL", false);
  }
  return true;
}

std::optional<std::string> normaliseRelativePath(std::string_view path, std::string* reason) {
  using Out = std::optional<std::string>;
  if (path.find('\0') != std::string_view::npos) return refuse(reason, "path holds NUL", Out{});
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) {
    return refuse(reason, "path is absolute", Out{});
  }
  if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') {
    return refuse(reason, "path has a drive letter", Out{});
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The `<=` gives a path ending in a separator one last empty part, which is dropped: "a/"
  // becomes "a".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // "a/../b" pushes a, pops it and gives "b"; "a/../../b" finds nothing left to pop at the
      // second ".." and is refused.
      if (parts.empty()) return refuse(reason, "path leaves its folder", Out{});
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return refuse(reason, "path names no file", Out{});
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::optional<std::string> resolveInside(const std::string& base, std::string_view relative, std::string* reason) {
  auto normal = normaliseRelativePath(relative, reason);
  if (!normal) return std::nullopt;
  // Without a base the result stays relative, rather than gaining a leading '/' that would make it
  // absolute.
  if (base.empty()) return normal;
  std::string out = base;
  if (out.back() != '/') out += '/';
  out += *normal;
  return out;
}

}  // namespace corvane::safe_paths
