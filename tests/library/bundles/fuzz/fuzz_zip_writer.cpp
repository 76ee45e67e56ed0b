#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/library/bundles/archive_entry_name.h"
#include "app/library/bundles/playlist_bundle_check.h"
#include "app/library/bundles/zip_archive_reader.h"
#include "app/library/bundles/zip_file_writer.h"

namespace {

// The input as entries: a flags byte (bit 0 stored, bit 1 from a file, bit 2 of the first
// entry: zip64 records everywhere), a name length byte, the name, a 16-bit length, the data.
struct Entry {
  bool store = false, file = false;
  std::string name, data;
};

std::vector<Entry> entriesOf(const std::uint8_t* data, std::size_t size, bool& zip64) {
  std::vector<Entry> out;
  std::size_t at = 0;
  auto take = [&](std::size_t n) {
    const std::size_t m = std::min(n, size - at);
    std::string s(reinterpret_cast<const char*>(data + at), m);
    at += m;
    return s;
  };
  while (at + 2 <= size && out.size() < 32) {
    const std::uint8_t flags = data[at++];
    if (out.empty()) zip64 = flags & 4;
    Entry e;
    e.store = flags & 1;
    e.file = flags & 2;
    e.name = take(data[at++]);
    std::size_t length = 0;
    if (at + 2 <= size) {
      length = data[at] | (data[at + 1] << 8);
      at += 2;
    }
    e.data = take(length);
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

// Any names and contents through the zip writer: each entry is written whole or refused
// alone, and the product's own reader (and the zip library's consistency check) reads back
// exactly the entries written. A name the bundles would write resolves to itself, at the top
// and under a playlist's folder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path folder = fs::temp_directory_path() / ("corvane-fuzz-writer-" + std::to_string(::getpid()));
  static const bool made = fs::create_directories(folder) || true;
  (void)made;
  const std::string zip = (folder / "out.zip").string();
  bool zip64 = false;
  const std::vector<Entry> entries = entriesOf(data, size, zip64);
  std::vector<const Entry*> written;
  {
    corvane::ZipFileWriter writer(zip, corvane::ZipFileWriter::Options{zip64 ? 16u : 0xFFFFFFFFull});
    for (const Entry& e : entries) {
      try {
        if (e.file) {
          // A file of its own: a stored file's sum runs on after its entry, and a file
          // changed meanwhile rightly fails the archive.
          const std::string source = (folder / ("source-" + std::to_string(&e - entries.data()))).string();
          std::ofstream(source, std::ios::binary | std::ios::trunc) << e.data;
          writer.addFile(e.name, source, e.store);
        } else {
          writer.addBytes(e.name, e.data, e.store);
        }
        written.push_back(&e);
      } catch (const std::runtime_error&) {
      }
    }
    writer.finish();
  }
  try {
    auto reader = corvane::ZipArchiveReader::open(zip);
    if (reader->entries().size() != written.size()) __builtin_trap();
    for (std::size_t i = 0; i < written.size(); ++i) {
      const corvane::ZipEntryInfo& info = reader->entries()[i];
      if (info.name != written[i]->name) __builtin_trap();
      if (!info.isDirectory && reader->readSmall(info) != written[i]->data) __builtin_trap();
    }
  } catch (const corvane::ZipReadError&) {
    __builtin_trap();  // an archive we wrote that we cannot read
  }
  (void)corvane::verifyBundle(zip);
  (void)corvane::detectBundleKind(zip);
  for (const Entry& e : entries) {
    if (!corvane::archive::unwritableEntryName(e.name)) {
      auto resolved = corvane::archive::resolveArchiveEntry("/f", e.name);
      if (!resolved || *resolved != fs::path("/f") / e.name) __builtin_trap();
    }
    // What the show export writes under a playlist's folder, the show import takes as it is.
    if (const std::string under = "playlists/p/" + e.name; !corvane::archive::unwritableEntryName(under)) {
      auto resolved = corvane::archive::resolveArchiveEntryUnder("/f", under, "playlists/p/");
      if (!resolved || *resolved != fs::path("/f") / e.name) __builtin_trap();
    }
    // A file's portable name goes into a folder of the archive ("d:" is a file there, a drive
    // only as a whole name).
    if (e.name != "." && e.name != ".." && !e.name.empty() &&
        corvane::archive::unwritableEntryName("media/" + corvane::archive::portableFileName(e.name))) {
      __builtin_trap();
    }
  }
  std::remove(zip.c_str());
  return 0;
}
