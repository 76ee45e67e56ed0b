#include "app/execution/file_presence.h"

#include <filesystem>
#include <system_error>

namespace corvane {

FilePresence checkFilePresence(const std::string& path) {
  namespace fs = std::filesystem;
  if (path.empty()) return FilePresence::absent;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  switch (status.type()) {
    case fs::file_type::regular:
      return FilePresence::present;
    case fs::file_type::not_found:
      return FilePresence::absent;
    case fs::file_type::none:
    case fs::file_type::unknown:
      return FilePresence::unknown;
    default:
      return FilePresence::absent;
  }
}

bool isPackagedSoundPath(std::string_view path) {
  return path.starts_with("assets/");
}

}  // namespace corvane
