/*
 * Turns announced names, hashes and chunk text into forms both devices can compare and store,
 * refusing what does not fit. On the receiving side an extension is reduced to one from a fixed
 * list and joined to the lowercase hash, and childFile checks the resulting name before placing it
 * under the folder. Chunk bytes travel as the text that base64Encode makes and base64Decode takes
 * apart. The shared tables stay constant once built, so workers can use them at the same time.
 */
#include "app/mirror/audio_sync.h"

// What both ends of the transfer share: the names a received file may take, the checks of
// names and hashes, base64, and where the file work runs.

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "app/remote/base64_groups.h"
#include "base/background.h"

namespace corvane {

namespace fs = std::filesystem;

const std::vector<std::string>& acceptedAudioExtensions() {
  static const std::vector<std::string> list = {".mp3", ".wav", ".m4a", ".ogg", ".aac", ".flac"};
  return list;
}

// The result becomes part of a file name, so it is either an entry of the list or the fallback:
// ".FLAC" gives ".flac", while "mp3" without its dot and ".exe" both give ".mp3".
std::string storedAudioExtension(const std::optional<std::string>& announced) {
  if (!announced) return ".mp3";
  std::string ext = *announced;
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext.find('/') != std::string::npos || ext.find('\\') != std::string::npos || ext.find("..") != std::string::npos)
    return ".mp3";
  const auto& list = acceptedAudioExtensions();
  return std::find(list.begin(), list.end(), ext) != list.end() ? ext : ".mp3";
}

std::string announcedAudioExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  return dot == std::string::npos ? std::string(".mp3") : path.substr(dot);
}

bool isSha256Hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string lowercaseHex(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool isSafeLocalFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  if (name.find("..") != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  if (name.find(':') != std::string_view::npos) return false;  // drive letters and alternate streams
  return !fs::path(std::string(name)).is_absolute();
}

// The check must come before the join: with an absolute right side, operator/ drops the folder and
// yields that path alone.
std::optional<fs::path> childFile(const fs::path& folder, std::string_view name) {
  if (!isSafeLocalFileName(name)) return std::nullopt;
  return folder / fs::path(std::string(name));
}

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const Base64Groups& standardGroups() {
  static const Base64Groups groups(kBase64Alphabet);
  return groups;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t groups = bytes.size() / 3;
  standardGroups().encode(in, groups, out.data());
  char* o = out.data() + groups * 4;
  const std::size_t i = groups * 3;
  // A tail of one or two bytes is set at the top of a 24-bit group. Missing bytes count as zero
  // bits, and "=" fills the places that carry none of the input.
  if (i < bytes.size()) {
    std::uint32_t v = std::uint32_t{in[i]} << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t{in[i + 1]} << 8;
    *o++ = kBase64Alphabet[(v >> 18) & 63];
    *o++ = kBase64Alphabet[(v >> 12) & 63];
    *o++ = i + 1 < bytes.size() ? kBase64Alphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const std::size_t n = text.size();
  // Padding only closes the last group: "xx==" or "xxx=".
  std::size_t pads = 0;
  if (n > 0 && text[n - 1] == '=') pads = text[n - 2] == '=' ? 2 : 1;
  else if (n > 0 && text[n - 2] == '=') return std::nullopt;
  const auto& groups = standardGroups();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::string out(n / 4 * 3 - pads, '\0');
  auto* o = reinterpret_cast<std::uint8_t*>(out.data());
  // A padded group is left out of the bulk decode, because it yields fewer than three bytes and
  // the output has room for just those.
  const std::size_t whole = (pads ? n - 4 : n) / 4;
  if (!groups.decode(in, whole, o)) return std::nullopt;
  if (pads) {
    in += whole * 4;
    o += whole * 3;
    // Each value arrives shifted to its place in the group. "TQ==" gives 0x4D0000, the single byte
    // 0x4D; "TR==" gives 0x4D1000, whose low 16 bits are not zero, so it is refused.
    const std::uint32_t v = groups.value(in[0], 0) | groups.value(in[1], 1) | (pads == 1 ? groups.value(in[2], 2) : 0);
    if (v & Base64Groups::kInvalid) return std::nullopt;
    // Bits left over must be zero, or two texts would decode to the same bytes.
    if ((v & (pads == 2 ? 0xffffu : 0xffu)) != 0) return std::nullopt;
    *o++ = static_cast<std::uint8_t>(v >> 16);
    if (pads == 1) *o++ = static_cast<std::uint8_t>(v >> 8);
  }
  return out;
}

// An error is dropped along with the code, so callers cannot tell a failed delete from a missing
// file.
void deleteIfExists(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

void AudioSyncWorkers::submit(std::function<void()> job) {
  if (submitJob) {
    submitJob(std::move(job));
  } else {
    ThreadPool::shared().submit(std::move(job));
  }
}

}  // namespace corvane
