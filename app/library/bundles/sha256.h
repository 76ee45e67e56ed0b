#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// SHA-256 fed block by block, for hashing a stream while it is copied.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void update(const char* data, std::size_t n);
  // Lowercase hexadecimal; the stream is spent afterwards.
  std::string hex();

 private:
  void* _ctx;
};

// Lowercase hexadecimal SHA-256 (64 characters) of bytes in memory.
std::string sha256Hex(std::string_view bytes);
// ... of a file, read in blocks; nothing when it cannot be read.
std::optional<std::string> sha256OfFile(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace corvane
