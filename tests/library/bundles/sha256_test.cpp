#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "app/library/bundles/sha256.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// Files hashed side by side give the digests of one-by-one hashing, in list order; the
// first file that cannot be read, in list order, fails the wait with its text.
TEST(FileHashesTest, DigestsInListOrderAndTheFirstFailure) {
  testing::TempFolder tmp;
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 9; ++i) {
    files.emplace_back(tmp.file("f" + std::to_string(i)));
    std::ofstream(files.back(), std::ios::binary) << std::string(static_cast<std::size_t>(i) * 300000, static_cast<char>('a' + i));
  }
  FileHashes hashes(files, 3);
  const std::vector<std::string> digests = hashes.wait();
  ASSERT_EQ(digests.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(digests[i], sha256OfFile(files[i]).value_or("?"));
  EXPECT_EQ(digests[0], sha256Hex(""));

  std::vector<std::filesystem::path> broken = {files[1], tmp.file("gone-1"), tmp.file("gone-2")};
  FileHashes failing(broken);
  try {
    failing.wait();
    ADD_FAILURE() << "a missing file was hashed";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("gone-1"), std::string::npos) << e.what();
  }
  FileHashes none({});
  EXPECT_TRUE(none.wait().empty());
  FileHashes dropped(files);  // destroyed without a wait: stops and joins
}

}  // namespace
}  // namespace corvane
