#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvane::textgen {

// The generator's command line: `--output <folder> <catalogue.json>...`. Writes the member
// declarations and one source per area under <folder> (a file whose content would not change
// is left untouched, so its dependants are not rebuilt). Returns 0, or 1 with a message on
// `errors` naming the file and key at fault; nothing is written when any file is at fault.
int runTextgen(const std::vector<std::string>& args, std::ostream& errors);

}  // namespace corvane::textgen
