#include "app/storage/playlist_loaders.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "tests/support/temp_folder.h"

using namespace corvane;
using namespace corvane::playlist_loaders;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer calls these around every allocation of the process; they count only those of
// a thread that asked, so the peak is that of the code under test, not of other tests' workers.
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
namespace {
thread_local bool gCounting = false;
thread_local long long gBytes = 0, gPeak = 0;
}  // namespace
extern "C" void __sanitizer_malloc_hook(const volatile void*, std::size_t size) {
  if (!gCounting) return;
  gBytes += static_cast<long long>(size);
  if (gBytes > gPeak) gPeak = gBytes;
}
extern "C" void __sanitizer_free_hook(const volatile void* p) {
  if (gCounting) gBytes -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}
#endif

namespace {

// What a playlist text gives: not usable (the next file is tried), a fault that fails the load,
// or the cues (as their stored text).
struct Outcome {
  bool usable = false;
  bool storedEmpty = false;
  std::string fault;
  std::string cues;

  friend bool operator==(const Outcome&, const Outcome&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    if (!o.usable) return out << "not usable";
    return out << (o.storedEmpty ? "empty array, " : "") << "fault '" << o.fault << "', cues " << o.cues;
  }
};

Outcome outcomeOf(const Result<std::vector<SimpleCue>, JsonTypeError>& built, bool storedEmpty) {
  Outcome out{true, storedEmpty, "", ""};
  if (built) {
    out.cues = SimpleCue::dumpList(built.value());
  } else {
    out.fault = built.failure().message;
  }
  return out;
}

class PlaylistLoadersTest : public ::testing::Test {
 protected:
  // The loader's own read of a main file holding `text`.
  Outcome direct(const std::string& text) {
    write(text);
    PlaylistRead read = readPlaylist(FileChain::of(file()));
    if (!read.usable()) return {};
    const bool empty = read.empty();
    return outcomeOf(cuesOf(std::move(read), dir(), dir()), empty);
  }
  // The same read with the sound paths resolved during it, as the storage service reads.
  Outcome resolving(const std::string& text) {
    write(text);
    const CueDirs dirs{dir(), dir()};
    PlaylistRead read = readPlaylist(FileChain::of(file()), 0, &dirs);
    if (!read.usable()) return {};
    const bool empty = read.empty();
    return outcomeOf(cuesOf(std::move(read), dir(), dir()), empty);
  }
  // The same rules applied to the parsed tree, as a light copy's list is read.
  Outcome tree(const std::string& text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_array()) return {};
    const bool empty = parsed->empty();
    return outcomeOf(buildCues(std::move(*parsed), dir(), dir()), empty);
  }

  void write(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
  std::string file() const { return folder.file("playlist.json"); }
  std::string dir() const { return folder.path().string(); }

  corvane::testing::TempFolder folder{"corvane-loaders"};
};

// The direct read decides on decoded keys and texts, as the tree does, never on how they are
// spelled in the file; faults, their order and their messages are the tree's too.
TEST_F(PlaylistLoadersTest, TheDirectReadGivesWhatTheTreeGives) {
  // Elements nested as deep as a list allows, and one level more.
  const std::string deepest = std::string(json::kMaxDepth - 1, '[') + std::string(json::kMaxDepth - 1, ']');
  const std::vector<std::string> texts = {
      // Plain lists, retired cues among them.
      R"([])",
      R"([{"id":"a","type":"wait"},{"id":"b","type":"play"},{"id":"c","type":"audio","path":"x.mp3"}])",
      R"([{"id":"p","type":"pl\u0061y"},{"id":"a","type":"wait"}])",
      R"([{"id":"p","t\u0079pe":"play"}])",
      R"([{"id":"p","type":"play","delay_ms":"soon"}])",
      R"([{"id":"p","type":"play","type":"wait"},{"id":"q","type":"wait","type":"play"}])",
      R"([{"id":"q","type":"play "},{"id":"r","type":null}])",
      R"([{"id":"a","type":"wait","title":"\"play\" \"cues\""}])",
      R"([{"id":"a","module_params":{"cues":[1],"type":"play"}}])",
      R"([{"id":"a","type":"audio","path":"x.mp3","has_error":null},{"id":"b","type":"audio","path":""}])",
      // The older wrapped form.
      R"([{"cues":[{"id":"a","type":"wait"},{"id":"b","type":"play"}]}])",
      R"([{"c\u0075es":[{"id":"a","type":"wait"}]}])",
      R"([{"id":"w","type":"wait","cues":[{"id":"a","type":"wait"}],"title":"after"}])",
      R"([{"cues":[{"id":"a"}],"cues":[{"id":"b"}]}])",
      R"([{"cues":5,"cues":[{"id":"b"}]}])",
      R"([{"cues":[{"id":"a"}]},3,"x",[1],{"id":"b"}])",
      R"([{"cues":[]}])",
      R"([{"cues":[{"id":"x","cues":[{"id":"a"}]}]}])",
      R"([{"id":"a","type":"wait"},{"id":"c","cues":[{"id":"b"}]}])",
      // Faults of the list: the load fails, no other file is tried.
      R"([{"id":"a","type":"wait"},3])",
      R"([{"id":"a","delay_ms":"soon"},3])",
      R"([{"id":"a","delay_ms":"soon"},{"id":"b","color_value":"red"}])",
      R"([{"id":"a","type":"play"},{"id":"b","color_value":"red"}])",
      R"([[],[]])",
      R"([{"id":"a","type":"audio","path":"x.mp3","has_error":"yes"}])",
      R"([null])",
      R"([{"cues":5}])",
      R"([{"cues":{"id":"a"}}])",
      R"([{"cues":[3]}])",
      R"([{"cues":[{"id":"a"}],"cues":null}])",
      R"([{"cues":[{"id":"a","delay_ms":"soon"},[]]}])",
      "[" + deepest + "]",
      // Not a list: the next file is tried.
      R"({"cues":[]})",
      R"("x")",
      R"([{"id":"a"})",
      R"([{"id":"a"}]])",
      R"([{"id":"a","delay_ms":"soon"},3)",
      R"([{"id":"a","type":"wait"}] x)",
      "",
      "[[" + deepest + "]]",
  };
  for (const std::string& text : texts) {
    const Outcome expected = tree(text);
    EXPECT_EQ(direct(text), expected) << text.substr(0, 120);
    EXPECT_EQ(resolving(text), expected) << text.substr(0, 120);
  }
}

// A list long enough that its file tests are shared out to the pool while it is read: every
// cue gets the path and error flag the tree's reading gives, in its place, whatever the form
// of its stored path, and only audio cues are tested.
TEST_F(PlaylistLoadersTest, ALongListResolvedWhileReadGivesWhatTheTreeGives) {
  std::filesystem::create_directories(folder.path() / "media");
  std::vector<SimpleCue> cues;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "track_" + std::to_string(i) + ".mp3";
    std::string path;
    switch (i % 7) {
      case 0: path = name; std::ofstream(folder.file(name)); break;                      // found in the folder
      case 1: path = "sub/" + name; std::ofstream(folder.file("media/" + name)); break;  // found in media
      case 2: path = "missing/" + name; break;                                           // not found
      case 3: path = folder.file(name); break;                                           // absolute, missing
      case 4: path = "assets/sounds/" + name; break;                                     // packaged
      case 5: path = "../" + name; break;                                                // unusable
      default: break;                                                                    // no path
    }
    SimpleCue::Fields f;
    f.id = "cue_" + std::to_string(i);
    f.type = i % 5 == 4 ? CueType::wait : CueType::audio;
    f.path = path;
    f.hasError = i % 3 == 0;
    cues.emplace_back(std::move(f));
  }
  const std::string text = SimpleCue::dumpList(cues);
  const Outcome expected = tree(text);
  ASSERT_TRUE(expected.fault.empty()) << expected.fault;
  EXPECT_EQ(resolving(text), expected);
  EXPECT_EQ(direct(text), expected);
}

// A long text is read in parts side by side, cut where a cue begins with its id. Whether the
// cuts fall between cues or not (inside nested values that look the same), and wherever a
// fault lies, the answer is the tree's, as for a text read in one pass.
TEST_F(PlaylistLoadersTest, ALongListReadInPartsGivesWhatTheTreeGives) {
  const auto longList = [](const std::string& (*extra)(int)) {
    std::string text = "[";
    for (int i = 0; i < 3000; ++i) {
      if (i > 0) text += ',';
      text += R"({"id":"cue_)" + std::to_string(i) + R"(","type":")" + (i % 9 == 4 ? "play" : "wait") +
              R"(","title":"Cue number )" + std::to_string(i) + R"( — Acção","subtitle":")" + std::string(200, 's') +
              R"(","fade_in":0.5,"delay_ms":100)" +
              extra(i) + "}";
    }
    return text + "]";
  };
  static const std::string none, steps = R"(,"module_params":{"steps":[{"id":"a"},{"id":"b"}]})",
                                 cues = R"(,"cues":[{"id":"x"}])";
  const std::string plain = longList([](int) -> const std::string& { return none; });
  const std::string nested = longList([](int i) -> const std::string& { return i % 3 ? none : steps; });
  const std::string cuesKeys = longList([](int i) -> const std::string& { return i == 0 ? none : cues; });
  ASSERT_GT(plain.size(), 3 * 256 * 1024u) << "long enough to be read in parts";
  const std::string body = plain.substr(1, plain.size() - 2);
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"plain", plain},
      {"nested values cut like cues", nested},
      {"a \"cues\" member after the first cue", cuesKeys},
      {"a cue refused at the end", "[" + body + R"(,{"id":"z","delay_ms":"soon"}])"},
      {"a cue refused at the start", R"([{"id":"z","color_value":"red"},)" + body + "]"},
      {"an element that is no object at the end", "[" + body + ",3]"},
      {"a syntax error at the end", "[" + body + ",}]"},
      {"a syntax error in the middle", "[" + body + R"(,{"id":"m",,},)" + body + "]"},
      {"unclosed", "[" + body},
      {"the older wrapped form", R"([{"cues":[)" + body + "]}]"},
      {"the older wrapped form, more elements after it", R"([{"cues":[{"id":"w"}]},)" + body + "]"},
      {"the older wrapped form, then no object", R"([{"cues":[{"id":"w"}]},)" + body + ",3]"},
      // A NUL ends the document: what follows it is never read, cue boundaries or not.
      {"a NUL after the closing bracket, then cues", R"([{"id":"first","type":"wait"}])" + std::string(1, '\0') + body + "]"},
      {"a NUL after a long list, then cues", plain + std::string(1, '\0') + body + "]"},
  };
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    const Outcome expected = tree(text);
    EXPECT_EQ(direct(text), expected);
    EXPECT_EQ(resolving(text), expected);
  }
}

// A damaged or refused list must not cost a tree: a bad file of tens of megabytes once took
// gigabytes to judge. What the read holds at its peak stays within a small multiple of the text.
TEST_F(PlaylistLoadersTest, AListThatDoesNotReadCostsLittleMoreThanItsText) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "allocations are counted through the address sanitizer";
#else
  std::vector<SimpleCue> manyCues;
  for (int i = 0; i < 4000; ++i) {
    manyCues.emplace_back("cue_" + std::to_string(i), CueType::wait, "Cue number " + std::to_string(i), "");
  }
  std::string cuesThenANumber = SimpleCue::dumpList(manyCues);
  cuesThenANumber.back() = ',';
  cuesThenANumber += "3]";
  const auto repeated = [](const std::string& element, std::size_t bytes) {
    std::string text = "[";
    while (text.size() < bytes) text += element + ",";
    text.back() = ']';
    return text;
  };
  constexpr std::size_t kBytes = 2'000'000;
  struct Case {
    const char* name;
    std::string text;
    bool usable;
  };
  const Case cases[] = {
      {"empty arrays", repeated("[]", kBytes), true},
      {"nested arrays", repeated("[[[[[[[[0,1],[2]]]]]]]]", kBytes), true},
      {"objects in arrays", repeated("[{\"a\":[{}]}]", kBytes), true},
      {"empty arrays, unclosed", repeated("[]", kBytes).substr(0, kBytes - 1), false},
      {"cues, then a number", cuesThenANumber, true},
      {"nested past the limit", std::string(kBytes, '['), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.text);
    gBytes = gPeak = 0;
    gCounting = true;
    PlaylistRead read = readPlaylist(FileChain::of(file()));
    gCounting = false;
    EXPECT_EQ(read.usable(), c.usable);
    EXPECT_LT(gPeak, static_cast<long long>(3 * c.text.size())) << "peak " << gPeak << " for " << c.text.size();
  }
#endif
}

}  // namespace
