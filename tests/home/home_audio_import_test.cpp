// Audio import into the playlist's media folder: reuse only of equal content, copies beside
// a clash of names, and nothing left behind by a cancel or a failed copy.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/home/home_cue_actions_fixture.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Gives each test real folders on disk: src for the files the operator picks, and playlists for
// the copies the import makes. Two cues are loaded and the needle is put on the first, so a test
// can tell appending at the end from inserting after the needle.
class AudioImportTest : public CueActionsTest {
 public:
  void SetUp() override {
    // The process id and the test name keep runs in parallel apart; the folder is cleared first in
    // case an earlier run ended before TearDown.
    root = fs::temp_directory_path() / ("corvane-import-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "src");
    CueActionsTest::SetUp();
    repository.directoryRoot = (root / "playlists").string();
    load({cueOf("a"), cueOf("b")});
    state->moveNeedleTo(1, false);
  }
  void TearDown() override {
    CueActionsTest::TearDown();
    // Comes after the base teardown, so the files stay in place until the base fixture is
    // finished.
    fs::remove_all(root);
  }

  fs::path source(const std::string& name, const std::string& content) {
    const fs::path p = root / "src" / name;
    // Lets a name carry a subfolder, as in other/song.wav, which is how tests get two files of the
    // same name.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  fs::path media() const { return root / "playlists" / "pl1" / "media"; }
  std::vector<std::string> mediaFiles() const {
    std::vector<std::string> names;
    // The media folder need not exist yet, and directory_iterator would throw on it; no folder
    // counts as no files.
    if (!fs::exists(media())) return names;
    for (const auto& e : fs::directory_iterator(media())) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the import to its end: the copy runs on a worker thread.
  void import(const fs::path& file) {
    auto done = start(state->importAudioFile(AudioPickerResult{file.string(), file.filename().string(), false}));
    // The loop alternates between running queued work and waiting for the worker. It is bounded at
    // 200 waits of 50 ms, about 10 seconds, so a copy that never ends fails the test instead of
    // hanging it.
    for (int i = 0; i < 200 && !*done; ++i) {
      loop.runUntilIdle();
      if (!*done) loop.waitForExternal(std::chrono::milliseconds(50));
    }
    loop.runUntilIdle();
    // ASSERT leaves only this helper, so the calling test goes on with its own checks after a
    // failure here.
    ASSERT_TRUE(*done);
  }

  fs::path root;
};

TEST_F(AudioImportTest, SameFileTwiceIsCopiedOnceAndLinkedTheSecondTime) {
  const fs::path song = source("song.wav", "RIFF-aaaa");
  import(song);
  ASSERT_EQ(state->cues().size(), 3u);
  const SimpleCue added = cueAt(2);  // appended at the end, not after the needle
  EXPECT_EQ(added.path(), (media() / "song.wav").string());
  EXPECT_EQ(added.title(), "song");
  EXPECT_EQ(added.subtitle(), "Audio");
  EXPECT_EQ(added.channel(), "music");
  // Only the prefix of the id is checked; rfind with position 0 succeeds just when the text starts
  // with it.
  EXPECT_EQ(added.id().rfind("aud_", 0), 0u);
  EXPECT_EQ(needle(), 3);
  EXPECT_EQ(banner(), "Audio imported successfully.");
  EXPECT_EQ(mediaFiles(), (std::vector<std::string>{"song.wav"}));

  import(song);
  EXPECT_EQ(state->cues().size(), 4u);
  // The second cue points to the same file as the first, so one copy on disk can serve several
  // cues.
  EXPECT_EQ(cueAt(3).path(), added.path());
  EXPECT_EQ(banner(), "Audio linked (file already existed).");
  EXPECT_TRUE(logged("SMART_IMPORT", "♻️ Arquivo idêntico encontrado. Reutilizando: song.wav"));
  EXPECT_EQ(mediaFiles(), (std::vector<std::string>{"song.wav"}));
}

TEST_F(AudioImportTest, SameNameAndSizeButOtherContentIsSavedBesideIt) {
  import(source("song.wav", "RIFF-aaaa"));
  import(source("other/song.wav", "RIFF-bbbb"));  // same size, other sound
  // The suffix is the manual loop's wall time, read here after the import; the clock must not be
  // moved in between or the name would differ.
  const std::string renamed = "song_" + std::to_string(loop.wallNow()) + ".wav";
  EXPECT_EQ(mediaFiles(), (std::vector<std::string>{"song.wav", renamed}));
  EXPECT_EQ(read(media() / "song.wav"), "RIFF-aaaa");
  EXPECT_EQ(read(media() / renamed), "RIFF-bbbb");
  EXPECT_EQ(cueAt(3).path(), (media() / renamed).string());

  // Without an extension the copy beside it gets ".m4a".
  import(source("take", "1"));
  import(source("again/take", "2"));
  EXPECT_TRUE(fs::exists(media() / ("take_" + std::to_string(loop.wallNow()) + ".m4a")));
}

TEST_F(AudioImportTest, CancelRemovesAFreshCopyButNeverAReusedOrPickedFile) {
  const fs::path song = source("song.wav", "RIFF-aaaa");
  // An editor that returns nullopt stands for the operator cancelling, which comes after the copy
  // has already been made.
  editorAnswer = [](const SimpleCue&) { return std::optional<SimpleCue>(); };
  import(song);
  EXPECT_TRUE(mediaFiles().empty());
  EXPECT_TRUE(logged("SMART_IMPORT", "🧹 Cópia provisória descartada: " + (media() / "song.wav").string()));
  EXPECT_EQ(state->cues().size(), 2u);

  // With no answer set the import goes through and leaves song.wav in the folder for the next two
  // steps. The cancelling answer is then set again and stays in force for both, since neither may
  // delete a file that other cues or the operator still use.
  editorAnswer = {};
  import(song);
  editorAnswer = [](const SimpleCue&) { return std::optional<SimpleCue>(); };
  import(song);  // reused, then cancelled
  EXPECT_EQ(mediaFiles(), (std::vector<std::string>{"song.wav"}));
  import(media() / "song.wav");  // the picked file is the target itself
  EXPECT_EQ(mediaFiles(), (std::vector<std::string>{"song.wav"}));
}

TEST_F(AudioImportTest, FailedCopyShowsTheErrorAndLeavesNoPartialFile) {
  editHooks = [](HomeScreenHooks& h) {
    // Writes part of the target before throwing, as a full disk would, so the cleanup has a real
    // leftover to remove.
    h.copyMediaFile = [](const fs::path&, const fs::path& to) {
      std::ofstream(to, std::ios::binary) << "RIFF-a";  // half of it
      throw std::runtime_error("No space left on device");
    };
  };
  // Called once the hook is set, so the import below runs with the failing copy.
  attach();
  import(source("song.wav", "RIFF-aaaa"));
  EXPECT_EQ(banner(), "Error adding audio: No space left on device");
  EXPECT_TRUE(mediaFiles().empty());
  EXPECT_EQ(state->cues().size(), 2u);
  // The copy comes before the editor, so a failed copy must not open one.
  EXPECT_TRUE(editorsOpened.empty());

  import(root / "src" / "missing.wav");
  // The rest of the message comes from the system and varies, so only the start is compared.
  EXPECT_EQ(banner().rfind("Error adding audio: ", 0), 0u);
  EXPECT_EQ(state->cues().size(), 2u);
}

TEST_F(AudioImportTest, EditedPathThatDoesNotExistIsRefusedAndTheCopyRemoved) {
  // The editor hands back a cue whose path has been changed to a missing file. The copy made from
  // the picked song is then unused and must go, and the banner names only the file, not its
  // folder.
  editorAnswer = [&](const SimpleCue& c) { return c.copyWith({.path = (root / "gone" / "x.wav").string()}); };
  import(source("song.wav", "RIFF-aaaa"));
  EXPECT_EQ(banner(), "Audio file not found: x.wav");
  EXPECT_TRUE(mediaFiles().empty());
  EXPECT_EQ(state->cues().size(), 2u);
}

TEST_F(AudioImportTest, FileDialogErrorsReachTheOperator) {
  auto done = start(state->pickAndAddAudioFiles());
  // ASSERT, because the next line calls the stored callback, which is empty if no dialog was
  // opened.
  ASSERT_EQ(dialogs.filePicks, 1);
  dialogs.fileAnswer(AudioFilePick{std::nullopt, std::string("portal unavailable")});
  loop.runUntilIdle();
  EXPECT_TRUE(*done);
  EXPECT_EQ(banner(), "Error adding audio: portal unavailable");
  EXPECT_TRUE(logged("FILE", "Erro pickAudio Files: portal unavailable"));

  done = start(state->pickAndAddAudioFiles());
  // Neither a path nor an error means the dialog was closed: the action still finishes, without
  // adding a cue.
  dialogs.fileAnswer(AudioFilePick{});  // cancelled
  loop.runUntilIdle();
  EXPECT_TRUE(*done);
  EXPECT_EQ(state->cues().size(), 2u);
}

}  // namespace
}  // namespace corvane
