#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Lowercase hexadecimal SHA-256 (64 characters) of bytes in memory.
std::string sha256Hex(std::string_view bytes);
// ... of a file, read in blocks; nothing when it cannot be read.
std::optional<std::string> sha256OfFile(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace corvane
