#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace corvane::testing {

// Writes zip files byte by byte, so a test can make what no zip library would: names with
// "..", backslashes or drive letters, repeated names, sizes that lie, bombs.
struct RawZipEntry {
  std::string name;
  std::string data;  // as stored (already deflated when method is 8)
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;  // the declared uncompressed size

  // A stored entry with true sizes.
  static RawZipEntry stored(std::string name, std::string data) {
    RawZipEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    e.compressedSize = e.size = static_cast<std::uint32_t>(e.data.size());
    return e;
  }
  // A deflated entry with true sizes.
  static RawZipEntry deflated(std::string name, const std::string& plain) {
    RawZipEntry e = stored(std::move(name), plain);
    e.data = rawDeflate(plain, Z_FINISH);
    e.method = 8;
    e.compressedSize = static_cast<std::uint32_t>(e.data.size());
    return e;
  }
  static std::string rawDeflate(const std::string& plain, int flush) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(plain.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }
  // An entry inflating to `megabytes` MiB of zeros, built in milliseconds: one fully flushed
  // deflate block of 1 MiB repeated (each starts afresh), then an empty final block.
  static RawZipEntry zeroBomb(std::string name, std::uint32_t megabytes) {
    const std::string mib(1 << 20, '\0');
    const std::string block = rawDeflate(mib, Z_FULL_FLUSH);
    RawZipEntry e;
    e.name = std::move(name);
    e.data.reserve(block.size() * megabytes + 2);
    for (std::uint32_t i = 0; i < megabytes; ++i) e.data += block;
    e.data += std::string("\x03\x00", 2);
    const uLong crcMib = crc32(0, reinterpret_cast<const Bytef*>(mib.data()), static_cast<uInt>(mib.size()));
    uLong crc = 0;
    for (std::uint32_t i = 0; i < megabytes; ++i) crc = crc32_combine(crc, crcMib, 1 << 20);
    e.method = 8;
    e.crc = static_cast<std::uint32_t>(crc);
    e.compressedSize = static_cast<std::uint32_t>(e.data.size());
    e.size = megabytes << 20;
    return e;
  }
};

inline void writeRawZip(const std::string& path, const std::vector<RawZipEntry>& entries) {
  std::string out, central;
  auto u16 = [](std::string& s, std::uint32_t v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>((v >> 8) & 0xFF); };
  auto u32 = [&](std::string& s, std::uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  for (const RawZipEntry& e : entries) {
    const auto offset = static_cast<std::uint32_t>(out.size());
    u32(out, 0x04034b50), u16(out, 20), u16(out, 0x0800), u16(out, e.method), u16(out, 0), u16(out, 0x21);
    u32(out, e.crc), u32(out, e.compressedSize), u32(out, e.size);
    u16(out, static_cast<std::uint32_t>(e.name.size())), u16(out, 0);
    out += e.name;
    out += e.data;
    u32(central, 0x02014b50), u16(central, 20), u16(central, 20), u16(central, 0x0800), u16(central, e.method);
    u16(central, 0), u16(central, 0x21), u32(central, e.crc), u32(central, e.compressedSize), u32(central, e.size);
    u16(central, static_cast<std::uint32_t>(e.name.size())), u16(central, 0), u16(central, 0), u16(central, 0);
    u16(central, 0), u32(central, 0), u32(central, offset);
    central += e.name;
  }
  const auto cdOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50), u16(out, 0), u16(out, 0);
  u16(out, static_cast<std::uint32_t>(entries.size())), u16(out, static_cast<std::uint32_t>(entries.size()));
  u32(out, static_cast<std::uint32_t>(central.size())), u32(out, cdOffset), u16(out, 0);
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

}  // namespace corvane::testing
