/*
 * Hands the command-line arguments to `runTextgen` and returns its exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/textgen/textgen.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::textgen::runTextgen(args, std::cerr);
}
