/*
 * Covers the decision whether a manifest offers an update, the splitting of version strings, and
 * the once-a-day check that puts an offer to the user. The manifest cases feed JSON and a running
 * version straight to WindowsUpdate::fromManifest. The daily tests replace the update request, the
 * dialog and the opening of links with recording fakes, and set wall time by hand. State passes
 * from one simulated start to the next through the preference store, which holds the time of the
 * last check and the last build offered.
 */
#include "app/shell/windows_update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "app/shell/daily_update_check.h"
#include "app/shell/package_info.h"
#include "platform/prefs/memory_preference_store.h"
#include "tests/support/manual_loop.h"

namespace corvane {
namespace {

// A null argument leaves its key out, which is how the missing-field cases are made.
Json manifest(Json version, Json build, Json notes) {
  Json m = Json::object();
  if (!version.is_null()) m["version"] = version;
  if (!build.is_null()) m["buildNumber"] = build;
  if (!notes.is_null()) m["releaseNotes"] = notes;
  return m;
}

struct ManifestCase {
  const char* name;
  Json manifest;
  std::string running;
  std::int64_t runningBuild;
  bool update;
};

class ManifestTest : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTest, DecidesWhetherThereIsAnUpdate) {
  const auto& c = GetParam();
  EXPECT_EQ(WindowsUpdate::fromManifest(c.manifest, c.running, c.runningBuild).has_value(), c.update) << c.name;
}

const std::string k2000(2000, 'n');
const std::string k2001(2001, 'n');

// Version parts are compared as numbers and the build decides when they are equal: 1.10.0 beats
// 1.9.0 because 10 > 9, and 2.2.0 build 120 beats build 118. A malformed field refuses the whole
// manifest even when the version is newer, and so does a running version that cannot be parsed.
// Builds run from 1 to 2147483647 and must be JSON integers, so 200.0 is refused.
INSTANTIATE_TEST_SUITE_P(
    Rules, ManifestTest,
    ::testing::Values(ManifestCase{"second part decides", manifest("1.4.0", 1, ""), "1.3.9", 500, true},
                      ManifestCase{"older version, bigger build", manifest("1.3.9", 900, ""), "1.4.0", 1, false},
                      ManifestCase{"same version, newer build", manifest("2.2.0", 120, ""), "2.2.0", 118, true},
                      ManifestCase{"same version, same build", manifest("2.2.0", 120, ""), "2.2.0", 120, false},
                      ManifestCase{"numeric, not text, compare", manifest("1.10.0", 1, ""), "1.9.0", 1, true},
                      ManifestCase{"two parts", manifest("1.4", 200, ""), "1.3.9", 1, false},
                      ManifestCase{"letter in front", manifest("v1.4.0", 200, ""), "1.3.9", 1, false},
                      ManifestCase{"six digits", manifest("1.400000.0", 200, ""), "1.3.9", 1, false},
                      ManifestCase{"trailing newline", manifest("1.4.0\n", 200, ""), "1.3.9", 1, false},
                      ManifestCase{"build 0", manifest("1.4.0", 0, ""), "1.3.9", 1, false},
                      ManifestCase{"negative build", manifest("1.4.0", -5, ""), "1.3.9", 1, false},
                      ManifestCase{"build as text", manifest("1.4.0", "200", ""), "1.3.9", 1, false},
                      ManifestCase{"build with a fraction", manifest("1.4.0", 200.0, ""), "1.3.9", 1, false},
                      ManifestCase{"build past 32 bits", manifest("1.4.0", 2147483648LL, ""), "1.3.9", 1, false},
                      ManifestCase{"largest build", manifest("1.4.0", 2147483647LL, ""), "1.3.9", 1, true},
                      ManifestCase{"notes of 2000", manifest("1.4.0", 2, k2000), "1.3.9", 1, true},
                      ManifestCase{"notes of 2001", manifest("1.4.0", 2, k2001), "1.3.9", 1, false},
                      ManifestCase{"notes missing", manifest("1.4.0", 2, nullptr), "1.3.9", 1, false},
                      ManifestCase{"notes not text", manifest("1.4.0", 2, 7), "1.3.9", 1, false},
                      ManifestCase{"version missing", manifest(nullptr, 2, ""), "1.3.9", 1, false},
                      ManifestCase{"an array", Json::array({"1.4.0", 2, ""}), "1.3.9", 1, false},
                      ManifestCase{"running with suffix", manifest("1.4.0", 2, ""), "1.3.9-beta", 1, false}),
    [](const auto& test) {
      // GoogleTest accepts letters, digits and underscores in names, so "build 0" becomes build_0.
      std::string n = test.param.name;
      for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(ManifestTest, NotesAreCountedInUtf16UnitsAndTrimmed) {
  // U+1F3AD takes two UTF-16 units: 1000 of them are exactly the limit.
  std::string masks;
  // The character is 4 bytes but 2 UTF-16 units, so 1000 of them give 2000 units and one more
  // letter gives 2001. Counting bytes would refuse the first text, and counting characters would
  // accept the second.
  for (int i = 0; i < 1000; ++i) masks += "\xF0\x9F\x8E\xAD";
  EXPECT_TRUE(WindowsUpdate::fromManifest(manifest("1.4.0", 2, masks), "1.3.9", 1));
  EXPECT_FALSE(WindowsUpdate::fromManifest(manifest("1.4.0", 2, masks + "x"), "1.3.9", 1));

  auto update = WindowsUpdate::fromManifest(manifest("1.4.0", 7, "  \n Better fades.\t\n"), "1.3.9", 1);
  ASSERT_TRUE(update);
  EXPECT_EQ(*update, (WindowsUpdate{"1.4.0", 7, "Better fades."}));
}

TEST(PackageInfoTest, SplitsVersionAndBuild) {
  EXPECT_EQ(PackageInfo::fromVersionString("2.2.0+387"), (PackageInfo{"2.2.0", "387"}));
  EXPECT_EQ(PackageInfo::fromVersionString("2.2.0+387").buildNumberValue(), 387);
  // A missing or non-numeric build part reads as 0.
  EXPECT_EQ(PackageInfo::fromVersionString("2.2.0").buildNumberValue(), 0);
  EXPECT_EQ(PackageInfo::fromVersionString("2.2.0+beta").buildNumberValue(), 0);
}

// --- once a day, once per build ---

class DailyUpdateCheckTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kDay = 86'400'000;

  DailyUpdateCheck::Deps deps() {
    DailyUpdateCheck::Deps d;
    d.prefs = &prefs;
    d.packageInfo = [] { return PackageInfo{"2.2.0", "387"}; };
    d.checkForUpdate = [this](std::int64_t build, std::string version) { return answer(build, std::move(version)); };
    d.isMounted = [this] { return mounted; };
    d.hasNavigatorContext = [] { return true; };
    d.shouldAskConsent = [] { return false; };
    d.askConsent = [this]() -> Task<void> {
      ++consentQuestions;
      co_return;
    };
    d.showUpdateDialog = [this](const WindowsUpdate& u) { return dialog(u); };
    d.openUrl = [this](const std::string& url) { opened.push_back(url); };
    d.downloadPage = "https://example.test/corvane-windows/";
    return d;
  }
  Task<std::optional<WindowsUpdate>> answer(std::int64_t build, std::string version) {
    ++checks;
    askedWith = {version, std::to_string(build)};
    if (checkThrows) throw std::runtime_error("boom");
    co_return offered;
  }
  // The update is taken by value so that the coroutine owns its copy instead of a reference to the
  // caller's object.
  Task<bool> dialog(WindowsUpdate update) {
    shown.push_back(update);
    co_return acceptDownload;
  }
  void runCheck() {
    // A new checker on every call stands for a new start of the app: what it knows of earlier runs
    // comes from the preferences. The fakes complete without waiting, so the task is done as soon
    // as it is started.
    DailyUpdateCheck check(loop, deps());
    auto t = check.runPostFrameChecks();
    t.start();
    ASSERT_TRUE(t.done());
  }

  ManualLoop loop{0, 1'700'000'000'000};
  MemoryPreferenceStore prefs;
  std::optional<WindowsUpdate> offered = WindowsUpdate{"2.3.0", 400, "Notes"};
  bool mounted = true;
  bool checkThrows = false;
  bool acceptDownload = false;
  int checks = 0;
  int consentQuestions = 0;
  PackageInfo askedWith;
  std::vector<WindowsUpdate> shown;
  std::vector<std::string> opened;
};

TEST_F(DailyUpdateCheckTest, ChecksAtMostOncePerDayAcrossStarts) {
  runCheck();
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(askedWith, (PackageInfo{"2.2.0", "387"}));
  EXPECT_EQ(prefs.getInt("windows_update_last_check_ms"), loop.wallNow());
  const auto first = loop.wallNow();
  // One millisecond short of a day must not check again, while exactly a day must, so the limit is
  // inclusive.
  loop.setWallNow(first + kDay - 1);
  runCheck();
  EXPECT_EQ(checks, 1);
  loop.setWallNow(first + kDay);  // exactly a day later: checks again
  runCheck();
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(consentQuestions, 0);
}

TEST_F(DailyUpdateCheckTest, EachBuildIsOfferedOnce) {
  runCheck();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(prefs.getInt("windows_update_prompted_build"), 400);
  // Moving two days ahead gets past the daily limit: checks rises to 2 while the dialog count
  // stays at 1, so it is the stored build 400 that keeps it quiet. Build 401 is then shown.
  loop.setWallNow(loop.wallNow() + 2 * kDay);  // a restart a day later: same build stays quiet
  runCheck();
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(shown.size(), 1u);
  offered = WindowsUpdate{"2.3.1", 401, ""};
  loop.setWallNow(loop.wallNow() + 2 * kDay);
  runCheck();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].buildNumber, 401);
  EXPECT_TRUE(opened.empty());  // "Not now"
}

TEST_F(DailyUpdateCheckTest, AcceptingOpensTheDownloadPage) {
  acceptDownload = true;
  runCheck();
  EXPECT_THAT(opened, ::testing::ElementsAre("https://example.test/corvane-windows/"));
}

TEST_F(DailyUpdateCheckTest, FailuresEndSilentlyButTheAttemptCounts) {
  checkThrows = true;
  runCheck();
  EXPECT_EQ(checks, 1);
  // The time of the attempt is stored although the check threw, so a failing server is not asked
  // again before a day has passed.
  EXPECT_TRUE(prefs.containsKey("windows_update_last_check_ms"));
  EXPECT_TRUE(shown.empty());

  checkThrows = false;
  offered.reset();
  loop.setWallNow(loop.wallNow() + kDay);
  runCheck();
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(prefs.containsKey("windows_update_prompted_build"));
}

TEST_F(DailyUpdateCheckTest, NothingIsShownOnceTheRootIsGone) {
  mounted = false;
  runCheck();
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(shown.empty());
  // No prompted build is stored when the dialog was not shown, so the same build can still be
  // offered at a later start.
  EXPECT_FALSE(prefs.containsKey("windows_update_prompted_build"));
}

}  // namespace
}  // namespace corvane
