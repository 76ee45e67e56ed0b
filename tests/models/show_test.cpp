/*
 * Checks how a Show is read from JSON, written back, copied and compared. Stored text must survive
 * a read and a write unchanged, missing values get defaults, and wrong kinds in checked keys fail
 * the read. Id generation is tested on its own and inside listFromJson, where generated ids must
 * stay clear of the stored ones.
 */
#include "app/models/show.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "base/json.h"

using namespace corvane;

namespace {
// A failed read is recorded with its message and an empty show is returned, so the remaining
// checks still run. The text must be valid JSON, since the parse result is used unchecked.
Show read(const std::string& text) {
  auto show = Show::fromJson(*json::parse(text));
  EXPECT_TRUE(show) << text << (show ? "" : " -> " + show.failure().message);
  return show ? show.value() : Show("", "", {}, DateTime::now());
}
}  // namespace

TEST(Show, RoundTripsExactly) {
  const std::vector<std::string> stored = {
      R"({"id":"show_1","name":"Gala","playlist_ids":["p1","p2"],"created_at":"2024-03-01T20:15:00.000","notes":"n"})",
      R"({"id":"show_2","name":"Tour","playlist_ids":[],"created_at":"2024-03-01T20:15:00.123456","notes":"",)"
      R"("module_names":{"12":"Left wing","7":"Smoke"},"module_roster":{"7":2003,"12":1001}})",
      R"({"id":"","name":"UTC","playlist_ids":["a"],"created_at":"1999-12-31T23:59:59.999Z","notes":""})",
  };
  // Comparing text and not values also fixes the key order. The second show lists module 12 before
  // 7 in its names and 7 before 12 in its roster, so both maps must keep the order they were read
  // in.
  for (const auto& text : stored) EXPECT_EQ(json::dump(read(text).toJson()), text);
}

TEST(Show, WritesModuleMapsOnlyWhenNotEmpty) {
  const Show plain("s", "Plain", {"p"}, *DateTime::parse("2024-01-02T03:04:05"));
  EXPECT_EQ(json::dump(plain.toJson()),
            R"({"id":"s","name":"Plain","playlist_ids":["p"],"created_at":"2024-01-02T03:04:05.000","notes":""})");
  // Only the names are set here, so module_roster must still be missing: each map is left out on
  // its own account.
  const auto named = plain.copyWith({.moduleNames = ModuleNames{{7, "Smoke"}}});
  EXPECT_EQ(json::dump(named.toJson()),
            R"({"id":"s","name":"Plain","playlist_ids":["p"],"created_at":"2024-01-02T03:04:05.000","notes":"",)"
            R"("module_names":{"7":"Smoke"}})");
}

TEST(Show, ReadDefaultsAndSkipsUnusableModuleEntries) {
  // Each bad entry is dropped alone. Among the names, "x" and "1e2" are not whole-number keys, "8"
  // has an empty name and 3 maps to a number, which leaves +9 and -2. In the roster, 2.5, the key
  // "seven" and the text "1003" go, which leaves 6.
  const auto show = read(R"({"module_names":{"x":"bad","8":"","+9":"Nine","-2":"Neg","3":4,"1e2":"exp"},)"
                         R"("module_roster":{"5":2.5,"6":1002,"seven":1,"8":"1003"},"created_at":"yesterday"})");
  // Searching backwards from position 0 can only match at the start, so this is a prefix check.
  EXPECT_EQ(show.id().rfind("show_", 0), 0u);
  EXPECT_EQ(show.name(), "Show");
  EXPECT_TRUE(show.playlistIds().empty());
  EXPECT_EQ(show.notes(), "");
  EXPECT_EQ(show.moduleNames(), (ModuleNames{{9, "Nine"}, {-2, "Neg"}}));
  EXPECT_EQ(show.moduleRoster(), (ModuleRoster{{6, 1002}}));
  // An unparsable time reads as now.
  const auto age = DateTime::now().microsecondsSinceEpoch() - show.createdAt().microsecondsSinceEpoch();
  EXPECT_GE(age, 0);
  // The upper bound is one minute in microseconds, wide enough for a slow test run.
  EXPECT_LT(age, 60'000'000);
  // Module maps of the wrong kind are ignored, never a failure.
  EXPECT_TRUE(read(R"({"id":"a","module_names":[1],"module_roster":"x"})").moduleNames().empty());
  // An empty id stays empty; a null one is generated.
  EXPECT_EQ(read(R"({"id":""})").id(), "");
  EXPECT_EQ(read(R"({"id":null})").id().rfind("show_", 0), 0u);
}

TEST(Show, WrongKindsFailTheRead) {
  // Here the wrong kind fails the read, unlike in the module maps. One bad element in playlist_ids
  // is enough, and so is a top level that is not an object.
  for (const char* text : {R"({"id":1})", R"({"name":false})", R"({"playlist_ids":"p"})", R"({"playlist_ids":["p",2]})",
                           R"({"created_at":20240101})", R"({"notes":[]})", R"([])"}) {
    EXPECT_TRUE(Show::fromJson(*json::parse(text)).isFailure()) << text;
  }
}

TEST(Show, GeneratedIdsAreUniqueWithinTheListRead) {
  // Id-less shows read in one go (the same millisecond) must not become one show, nor take the
  // id of a stored show that happens to look like a generated one.
  const std::string probe = Show::generateId();
  // The five characters of "show_" are skipped to get at the number.
  const long long next = std::stoll(probe.substr(5)) + 1;
  // If the probe is show_1000, the list stores show_1001 and show_1002, the numbers a simple
  // counter would give out next. The nameless ids of A, B and C must avoid both, even the one that
  // comes later in the list.
  const std::string text = "[{\"name\":\"A\"},{\"id\":\"show_" + std::to_string(next) +
                           "\"},{\"name\":\"B\"},{\"id\":\"show_" + std::to_string(next + 1) + "\"},{\"name\":\"C\"}]";
  auto shows = Show::listFromJson(*json::parse(text));
  ASSERT_TRUE(shows);
  std::set<std::string> ids;
  for (const auto& s : shows.value()) ids.insert(s.id());
  EXPECT_EQ(ids.size(), 5u);
  // Stored ids stay as they were; it is the generated ones that have to give way.
  EXPECT_EQ(shows.value()[1].id(), "show_" + std::to_string(next));
  EXPECT_EQ(shows.value()[3].id(), "show_" + std::to_string(next + 1));

  std::set<std::string> generated;
  // A tight loop makes many ids within one millisecond, so the clock alone could not keep them
  // apart.
  for (int i = 0; i < 1000; ++i) generated.insert(Show::generateId());
  EXPECT_EQ(generated.size(), 1000u);

  auto bad = Show::listFromJson(*json::parse(R"([{"id":"a"},{"id":2}])"));
  ASSERT_TRUE(bad.isFailure());
  // The message starts with the position of the bad show, counted from zero.
  EXPECT_EQ(bad.failure().message.rfind("show 1: ", 0), 0u);
}

TEST(Show, CopyWithKeepsNotesAndEqualityIsByValue) {
  const Show show("s", "Name", {"a"}, *DateTime::parse("2024-01-02T03:04:05"), "notes", ModuleNames{{1, "M"}},
                  ModuleRoster{{1, 1001}});
  // Fields not named in the argument keep their values, so only the name differs and that alone
  // makes the copy unequal.
  const auto copy = show.copyWith({.name = "Other"});
  EXPECT_EQ(copy.notes(), "notes");
  EXPECT_EQ(copy.playlistIds(), show.playlistIds());
  EXPECT_EQ(copy.moduleRoster(), show.moduleRoster());
  EXPECT_NE(copy, show);
  EXPECT_EQ(show.copyWith({}), show);
  EXPECT_EQ(show.copyWith({.moduleNames = ModuleNames{{1, "M"}}}), show);
  // The maps take part in equality: the same module with another roster number makes a different
  // show.
  EXPECT_NE(show.copyWith({.moduleRoster = ModuleRoster{{1, 1002}}}), show);
  // Map equality ignores order.
  EXPECT_EQ((ModuleNames{{1, "a"}, {2, "b"}}), (ModuleNames{{2, "b"}, {1, "a"}}));
  EXPECT_EQ(show.toString(), "Show(id=s, name=Name, playlists=1)");
}
