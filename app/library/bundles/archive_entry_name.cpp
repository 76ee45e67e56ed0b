/*
 * Decides which names may pass between an archive and this computer's file system, in both
 * directions. On reading, a name goes through the character, root and drive checks to joinInside,
 * which splits it, resolves its dots against a stack of parts and appends what is left to the
 * folder. On writing, portableFileName and portableEntryPath rewrite a local name, while
 * unwritableEntryName only judges one. The code works on the text of names without asking the
 * disk, and keeps no state between calls.
 */
#include "app/library/bundles/archive_entry_name.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/utf8.h"

namespace corvane::archive {

namespace {

// Gives false so that a bool function can return it directly; functions giving an optional put the
// call before a comma and return std::nullopt after it.
bool refuse(std::string* reason, const char* why) {
  if (reason) *reason = why;
  return false;
}

// Takes an unsigned char because a signed one would make bytes such as 0xC3 negative and so less
// than 0x20.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Parts a file of this system cannot be named, beyond "." and "..": on Windows a ':' (a drive
// or a stream) and the device names, which would open the device rather than a file.
bool partLeavesFolder(std::string_view part) {
#ifdef _WIN32
  if (part.find(':') != std::string_view::npos) return true;
  // Windows finds a device whatever the case or extension, so only the text before the first dot
  // counts: "nul.txt" becomes "NUL" and is refused. "COM10" passes, since the numbered form must
  // be exactly four characters.
  std::string stem(part.substr(0, part.find('.')));
  std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static const char* kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(std::begin(kDevices), std::end(kDevices), stem) != std::end(kDevices)) return true;
  if (stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' && stem[3] <= '9') return true;
  return false;
#else
  (void)part;
  return false;
#endif
}

// Length of the UTF-8 sequence at `at`, or 0 when the bytes there are no valid character.
std::size_t characterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 would start overlong forms, and bytes
  // above 0xF4 lie past the last code point, so none of them may lead.
  const std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (n == 0 || at + n > text.size()) return 0;
  return n == 1 || utf8::isValid(text.substr(at, n)) ? n : 0;
}

}  // namespace

// An empty name passes, so callers that need a name test for that themselves.
bool isReadableName(std::string_view name, std::string* reason) {
  if (!utf8::isValid(name)) return refuse(reason, "malformed UTF-8");
  if (std::any_of(name.begin(), name.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); })) {
    return refuse(reason, "control character");
  }
  return true;
}

namespace {

bool startsWithDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

}  // namespace

std::optional<std::string> unreadableEntryName(std::string_view name) {
  std::string reason;
  if (!isReadableName(name, &reason)) return reason;
  // front() needs a character, hence the test. An empty name gets through here and is refused
  // later by joinInside.
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return "rooted name";
  if (startsWithDrive(name)) return "drive name";
  return std::nullopt;
}

namespace {

// The parts of a relative name that passed the whole-name checks, joined to the folder: every
// '\' taken as '/', "." and empty parts dropped, each part followed by ".." dropped with it.
std::optional<std::filesystem::path> joinInside(const std::filesystem::path& folder, std::string_view name,
                                                std::string* reason) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is closed like the others.
  // "sons/./a/../b.wav" pushes "sons" and "a", pops "a", then pushes "b.wav".
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') continue;
    const std::string_view part = name.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return refuse(reason, "outside its folder"), std::nullopt;
      parts.pop_back();
      continue;
    }
    if (partLeavesFolder(part)) return refuse(reason, "outside its folder"), std::nullopt;
    parts.push_back(part);
  }
  // A name such as "a/.." leaves nothing, and the result would be the folder itself rather than a
  // file in it.
  if (parts.empty()) return refuse(reason, "names its folder"), std::nullopt;
  // Each part is a plain name now, so the joined path lies inside the folder.
  std::filesystem::path joined = folder.lexically_normal();
  for (std::string_view part : parts) joined /= std::filesystem::path(std::string(part));
  return joined;
}

}  // namespace

std::optional<std::filesystem::path> resolveArchiveEntry(const std::filesystem::path& folder, std::string_view name,
                                                         std::string* reason) {
  return resolveArchiveEntryUnder(folder, name, "", reason);
}

std::optional<std::filesystem::path> resolveArchiveEntryUnder(const std::filesystem::path& folder, std::string_view name,
                                                              std::string_view prefix, std::string* reason) {
  if (auto why = unreadableEntryName(name)) {
    if (reason) *reason = std::move(*why);
    return std::nullopt;
  }
  // substr stops at the end of the name, so a name shorter than the prefix compares unequal
  // instead of throwing.
  if (name.substr(0, prefix.size()) != prefix) return refuse(reason, "outside its folder"), std::nullopt;
  // What follows the prefix must be relative in its own right; only a drive is a matter of
  // the whole name.
  const std::string_view rest = name.substr(prefix.size());
  // "playlists/7//x" with the prefix "playlists/7/" leaves "/x", which the check of the whole name
  // could not see.
  if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) return refuse(reason, "rooted name"), std::nullopt;
  return joinInside(folder, rest, reason);
}

std::string_view entryFileName(std::string_view name) {
  const std::size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// The folders before the last part are dropped unjudged: "../x.wav" gives "x.wav".
std::optional<std::string> entryFilePart(std::string_view name) {
  const std::string_view part = entryFileName(name);
  if (part.empty() || part == "." || part == ".." || !isReadableName(part) || partLeavesFolder(part)) return std::nullopt;
  return std::string(part);
}

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && isReadableName(name) &&
         name.find_first_of("/\\:") == std::string_view::npos && !partLeavesFolder(name);
}

std::optional<std::string> unwritableEntryName(std::string_view name) {
  std::string reason;
  // Comes first because front() and back() below need a character.
  if (name.empty()) return "empty name";
  if (!isReadableName(name, &reason)) return reason;
  if (name.find('\\') != std::string_view::npos) return "backslash";
  if (startsWithDrive(name)) return "drive name";
  if (name.front() == '/') return "rooted name";
  if (name.back() == '/') return "folder name";
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/') continue;
    const std::string_view part = name.substr(start, i - start);
    // Reading resolves such parts, but writing refuses them, so "a//b" can be read and not
    // written.
    if (part.empty() || part == "." || part == "..") return "empty or dot part";
    start = i + 1;
  }
  return std::nullopt;
}

std::string portableFileName(std::string_view name) {
  constexpr std::size_t kMaxBytes = 240;
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = characterAt(name, i);
    // One "_" stands for one bad byte, and the scan resumes at the very next byte, so a valid
    // character after it is kept.
    if (n == 0) {
      out += '_';
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(name[i]);
    if (n == 1 && (isControl(c) || name[i] == '\\' || name[i] == '/')) {
      out += '_';
    } else {
      out.append(name.substr(i, n));
    }
    i += n;
  }
  if (out.size() <= kMaxBytes) return out;
  const std::size_t dot = out.rfind('.');
  // An extension counts up to 16 bytes with its dot, and a dot at the start begins none. For 300
  // bytes ending in ".wav" the cut is at 236, then moves back while it would split a character, so
  // the result never exceeds 240.
  const std::string ext = dot != std::string::npos && dot > 0 && out.size() - dot <= 16 ? out.substr(dot) : "";
  std::size_t cut = kMaxBytes - ext.size();
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  return out.substr(0, cut) + ext;
}

std::string portableEntryPath(std::string_view relative) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    if (i < relative.size() && relative[i] != '/') continue;
    // A start above 0 means a part came before. Empty and dot parts are kept as they are, so the
    // result can still be one that unwritableEntryName refuses.
    if (start > 0) out += '/';
    out += portableFileName(relative.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

std::vector<std::string> storedFileNames(const std::string& path) {
  std::vector<std::string> names{std::filesystem::path(path).filename().string()};
  // Where the system itself splits at '\' both names agree and one is returned. Elsewhere
  // "C:\som\a.wav" gives the whole text first, then "a.wav".
  const std::string_view split = entryFileName(path);
  if (split != names.front()) names.emplace_back(split);
  return names;
}

}  // namespace corvane::archive
