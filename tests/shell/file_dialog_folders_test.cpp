#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "app/shell/file_dialog_folders.h"

namespace corvane {
namespace {

TEST(FileDialogFolders, TheLastFolderThenTheKindsUserFolderThenHome) {
  const std::set<std::string> folders{"/home/op", "/home/op/Music", "/shows/gala"};
  const auto isFolder = [&](const std::string& path) { return folders.count(path) > 0; };
  struct Case {
    std::optional<std::string> last;
    std::string music;
    std::string expected;
  };
  const Case cases[] = {
      {"/shows/gala", "/home/op/Music", "/shows/gala"},
      // Never used, or the folder is gone (a removed stick): music.
      {std::nullopt, "/home/op/Music", "/home/op/Music"},
      {"/media/stick/show", "/home/op/Music", "/home/op/Music"},
      {"", "/home/op/Music", "/home/op/Music"},
      // No music folder on this machine: home.
      {std::nullopt, "/home/op/Musik", "/home/op"},
      {std::nullopt, "", "/home/op"},
      {"/media/stick/show", "", "/home/op"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileDialogStartFolder(c.last, c.music, "/home/op", isFolder), c.expected)
        << c.last.value_or("(none)") << " | " << c.music;
  }
  // Without a way to look, nothing remembered is trusted.
  EXPECT_EQ(fileDialogStartFolder("/shows/gala", "/home/op/Music", "/home/op", {}), "/home/op");
}

TEST(FileDialogFolders, EachKindRemembersItsOwnFolderAndStartsInItsOwnUserFolder) {
  EXPECT_STREQ(lastFolderKey(FileDialogKind::audio), "last_folder_audio");
  EXPECT_STREQ(lastFolderKey(FileDialogKind::bundle), "last_folder_bundle");
  // Sounds come from the music folder; a show's backup belongs with the documents.
  EXPECT_EQ(userFolderOf(FileDialogKind::audio), UserFolder::music);
  EXPECT_EQ(userFolderOf(FileDialogKind::bundle), UserFolder::documents);
}

}  // namespace
}  // namespace corvane
