/*
 * Checks by table how a cue's path text is sorted into forms and how it is shortened for storing,
 * first against the playlist's folder and then against the data folder.
 */
#include "app/storage/cue_path_forms.h"

#include <gtest/gtest.h>

using namespace corvane;
using cue_paths::Form;

namespace {

TEST(CuePathForms, FormsOfAPath) {
  // What counts is where the steps lead: "a/../b.wav" stays inside and is relative, while
  // "a/../.." ends above its start and is invalid. The texts with a NUL are given a length, since
  // a plain literal would end at it.
  const std::pair<std::string, Form> cases[] = {
      {"assets/demo/a.wav", Form::packaged},
      {"assets/./demo//a.wav", Form::packaged},
      {"assets/../secret", Form::invalid},
      {"assets/", Form::invalid},
      {"/music/a.wav", Form::absolute},
      {"media/a.wav", Form::relative},
      {"media\\a.wav", Form::relative},
      {"a/../b.wav", Form::relative},
      {"../b.wav", Form::invalid},
      {"a/../..", Form::invalid},
      {"C:\\music\\a.wav", Form::invalid},
      {std::string("a\0b", 3), Form::invalid},
      {std::string("/a\0b", 4), Form::invalid},
  };
  for (const auto& [path, form] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(cue_paths::formOf(path), form);
  }
}

TEST(CuePathForms, StoredFormsCompareWholeFolderNames) {
  const std::string dir = "/d/CorvaneData/Playlists/a";
  const std::string base = "/d/CorvaneData";
  const std::pair<std::string, std::string> cases[] = {
      {"/d/CorvaneData/Playlists/a/media/x.wav", "media/x.wav"},
      {"/d/CorvaneData/Playlists/ab/x.wav", "Playlists/ab/x.wav"},  // a sibling, never "../ab/x.wav"
      {"/d/CorvaneData/Playlists/a/../b/x.wav", "Playlists/b/x.wav"},
      {"/d/CorvaneDataX/x.wav", "/d/CorvaneDataX/x.wav"},
      {"/d/CorvaneData", "/d/CorvaneData"},
      {"/elsewhere/x.wav", "/elsewhere/x.wav"},
      {"relative/x.wav", "relative/x.wav"},
      {"assets/demo/x.wav", "assets/demo/x.wav"},
  };
  for (const auto& [path, stored] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(cue_paths::storedForm(path, dir, base), stored);
    // A slash at the end of either folder must not change the result.
    EXPECT_EQ(cue_paths::storedForm(path, dir + "/", base + "/"), stored);
  }
}

}  // namespace
