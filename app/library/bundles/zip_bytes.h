#pragma once

#include <cstdint>
#include <ctime>
#include <utility>
#include <vector>

// The little-endian fields of zip records, written and read, shared by the writer and the
// reader so the two agree on every byte.
namespace corvane::zip_bytes {

inline void put16(std::vector<char>& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::vector<char>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
inline void put64(std::vector<char>& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
  put32(out, static_cast<std::uint32_t>(v >> 32));
}
// Over bytes written already (a header's placeholders).
inline void set32(char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void set64(char* at, std::uint64_t v) {
  set32(at, static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
  set32(at + 4, static_cast<std::uint32_t>(v >> 32));
}

inline std::uint32_t le16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const unsigned char* p) { return le16(p) | (le16(p + 2) << 16); }
inline std::uint64_t le64(const unsigned char* p) {
  return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// MS-DOS time and date in local time, as zip tools read them; before 1980, 1 January 1980.
inline std::pair<std::uint16_t, std::uint16_t> dosTime(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  if (tm.tm_year < 80) return {0, static_cast<std::uint16_t>((1 << 5) | 1)};
  const auto time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  const auto date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  return {time, date};
}

}  // namespace corvane::zip_bytes
