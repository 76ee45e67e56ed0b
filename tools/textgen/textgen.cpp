/*
 * Runs the generator from arguments to files. `runTextgen` reads and parses the catalogues, merges
 * their areas, and starts writing only when all of that has succeeded. `writeIfChanged` uses
 * `readFile` to compare new content with what is on disk and skips the write when they match.
 * Messages go to the caller's stream, and the result serves as an exit status.
 */
#include "tools/textgen/textgen.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "tools/textgen/catalogue_parser.h"
#include "tools/textgen/code_writer.h"

namespace corvane::textgen {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return content.str();
}

// Leaves an unchanged file alone; otherwise replaces it whole through a temporary file, so an
// interrupted build never leaves a half-written source behind.
bool writeIfChanged(const fs::path& path, const std::string& content, std::ostream& errors) {
  if (auto existing = readFile(path); existing && *existing == content) return true;
  std::error_code ec;
  // The error code is not tested here; if the folder is absent, opening the temporary file fails
  // and is reported.
  fs::create_directories(path.parent_path(), ec);
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushing before the test brings buffered write errors into the stream state. The end of the
    // block closes the file before it is renamed.
    out.flush();
    if (!out) {
      errors << "corvane_textgen: cannot write " << temporary.string() << "\n";
      return false;
    }
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    errors << "corvane_textgen: cannot replace " << path.string() << ": " << ec.message() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int runTextgen(const std::vector<std::string>& args, std::ostream& errors) {
  std::string output;
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--output" && i + 1 < args.size()) {
      output = args[++i];
    } else {
      inputs.push_back(args[i]);
    }
  }
  if (output.empty()) {
    errors << "usage: corvane_textgen --output <folder> <catalogue.json>...\n";
    return 1;
  }

  std::vector<Area> areas;
  for (const auto& input : inputs) {
    const auto text = readFile(input);
    if (!text) {
      errors << input << ": cannot read the catalogue file\n";
      return 1;
    }
    auto parsed = parseArea(input, *text);
    if (!parsed.area) {
      errors << parsed.error << "\n";
      return 1;
    }
    // Argument order matters: `mergeAreas` keeps a shared key in the earliest area.
    areas.push_back(std::move(*parsed.area));
  }
  if (auto error = mergeAreas(areas); !error.empty()) {
    errors << error << "\n";
    return 1;
  }

  const fs::path root(output);
  bool ok = writeIfChanged(root / kMembersInclude, renderMembers(areas), errors);
  // `ok` is tested last so that the remaining areas are still written after a failure, while the
  // status stays 1.
  for (const auto& area : areas)
    ok = writeIfChanged(root / areaSourcePath(area.name), renderAreaSource(area), errors) && ok;
  return ok ? 0 : 1;
}

}  // namespace corvane::textgen
